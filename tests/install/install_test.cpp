// `cmake --install` of this build into a prefix of its own: the program, the
// window module under lib/, the resources where the installed program finds
// them (the built-in voice catalog among them) and the desktop entry with its
// icon; the installed `zarvo --headless`
// reads its own resources (and says where it looked once they are gone).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/headless_child.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

int run_program(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Installs the build into `prefix` as `cmake --install` does, but through a
// copy of the build's install script in `folder` that writes its list of
// the installed files there: `cmake --install` writes it into the build
// folder, over the one a person's own install of the build left, and two
// runs at once would write the same file.
void install_into(const fs::path& folder, const fs::path& prefix) {
  const std::string build = ZARVO_BUILD_DIR;
  std::string script = testing::read_file(fs::path(build) / "cmake_install.cmake");
  const std::string manifest = "file(WRITE \"" + build + "/${CMAKE_INSTALL_MANIFEST}\"";
  const size_t at = script.find(manifest);
  ASSERT_NE(at, std::string::npos) << "the install script no longer writes " << manifest;
  ASSERT_EQ(script.find(manifest, at + 1), std::string::npos) << manifest;
  script.replace(at, manifest.size(), "file(WRITE \"" + folder.string() + "/${CMAKE_INSTALL_MANIFEST}\"");
  testing::write_file(folder / "cmake_install.cmake", script);
  ASSERT_EQ(run_program({ZARVO_CMAKE, "-DCMAKE_INSTALL_PREFIX=" + prefix.string(), "-P",
                         (folder / "cmake_install.cmake").string()}),
            0);
  EXPECT_TRUE(fs::is_regular_file(folder / "install_manifest.txt"));
}

TEST(Install, TheInstalledProgramFindsItsOwnResources) {
  testing::TempEnv env;
  const fs::path prefix = env.root() / "prefix";
  const fs::path manifest = fs::path(ZARVO_BUILD_DIR) / "install_manifest.txt";
  std::error_code absent;
  const auto manifest_before = fs::last_write_time(manifest, absent);
  ASSERT_NO_FATAL_FAILURE(install_into(env.root() / "install", prefix));
  // The build folder's own list stays as it was (or absent).
  std::error_code still_absent;
  EXPECT_EQ(fs::last_write_time(manifest, still_absent), manifest_before);
  EXPECT_EQ(bool(still_absent), bool(absent));

  const fs::path program = prefix / "bin" / "zarvo";
  const fs::path templates = prefix / "share" / "zarvo" / "prompts" / "library" / "runtime" / "advisors" / "templates";
  for (const fs::path& file :
       {program, prefix / "lib" / "zarvo" / "zarvo_window.so", prefix / "share" / "applications" / "zarvo.desktop",
        prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "zarvo.svg",
        prefix / "share" / "icons" / "hicolor" / "800x800" / "apps" / "zarvo.png",
        prefix / "share" / "zarvo" / "voices" / "builtin-voices.json"})
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  EXPECT_FALSE(fs::exists(prefix / "bin" / "zarvo_window.so"));
  ASSERT_TRUE(fs::is_directory(templates));

  {
    testing::HeadlessChild child = testing::start_headless(program.c_str());
    Json reply = testing::ask_channel(child, 1, "advisors:list-templates", Json::object()).reply;
    // The built-in voices of a MiniMax model come from the installed catalog
    // file.
    Json voices = testing::ask_channel(child, 2, "voice:list", Json{{"model", "speech-2.6-hd"}}).reply;
    (void)testing::finish_headless(child);
    ASSERT_TRUE(reply["value"].is_array()) << reply.dump();
    EXPECT_GE(reply["value"].size(), 3u) << reply.dump();
    ASSERT_TRUE(voices["value"]["voices"].is_array()) << voices.dump().substr(0, 500);
    EXPECT_EQ(voices["value"]["voices"].size(), 327u) << voices.dump().substr(0, 800);
  }

  // Without its resources the installed program reads no checkout's: the
  // answer is an error naming the folder it looked in.
  fs::remove_all(templates);
  fs::remove(prefix / "share" / "zarvo" / "voices" / "builtin-voices.json");
  testing::HeadlessChild child = testing::start_headless(program.c_str());
  Json reply = testing::ask_channel(child, 1, "advisors:list-templates", Json::object()).reply;
  Json voices = testing::ask_channel(child, 2, "voice:list", Json{{"model", "speech-2.6-hd"}}).reply;
  (void)testing::finish_headless(child);
  EXPECT_EQ(voices["value"]["voices"], Json::array()) << voices.dump().substr(0, 500);
  // The missing catalog file is no silent empty list: the start logs it.
  EXPECT_TRUE(
      testing::home_logs_hold(env, "内置音色目录文件不存在：" +
                                       (prefix / "share" / "zarvo" / "voices" / "builtin-voices.json").string()));
  EXPECT_FALSE(reply["value"].is_array()) << reply.dump();
  EXPECT_NE(reply.dump().find(templates.lexically_normal().string()), std::string::npos) << reply.dump();
  EXPECT_NE(reply.dump().find("找不到智囊团模板文件夹"), std::string::npos) << reply.dump();
}

}  // namespace
}  // namespace zarvo
