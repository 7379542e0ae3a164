// The data folder stays out of a run's sight wherever its parent went: a
// view that binds HOME hides the data folder where it was opened, and a
// parent moved away, or swapped for a link, before the words are built
// fails the run; swapped after, bwrap finds a link where the folder kept
// from its descriptor goes, and the run does not start.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/paths.h"
#include "helpers/child_process.h"
#include "helpers/sandboxed_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSecret = "stored-api-key-7731";

TEST(HiddenFolders, TheDataFolderStaysHiddenWhereverItsParentWent) {
  const auto bwrap = bwrap_program();
  if (!bwrap.ok()) GTEST_SKIP() << "bubblewrap is not installed";
  struct Row {
    const char* name;
    std::function<void(const testing::TempEnv&)> before;  // before the words are built
    std::function<void(const testing::TempEnv&)> after;   // after, before the run
    bool refused;
  };
  auto moved = [](const testing::TempEnv& env) { fs::rename(env.config_home(), env.home() / ".cfgx"); };
  auto swapped = [moved](const testing::TempEnv& env) {
    moved(env);
    fs::create_directory_symlink(".cfgx", env.config_home());
  };
  auto decoy = [moved](const testing::TempEnv& env) {
    moved(env);
    fs::create_directories(env.root() / "decoy" / "Zarvo");
    fs::create_directory_symlink(env.root() / "decoy", env.config_home());
  };
  auto nothing = [](const testing::TempEnv&) {};
  const std::vector<Row> rows = {
      {"in place", nothing, nothing, false},
      {"parent moved", moved, nothing, true},
      {"parent swapped for a link to where it went", swapped, nothing, true},
      {"parent swapped for a link elsewhere", decoy, nothing, true},
      {"parent swapped for a link while the words are built", nothing, swapped, false},
      {"parent swapped for a link elsewhere while the words are built", nothing, decoy, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::TempEnv env;
    ASSERT_EQ(app_data_dir(), env.app_data());
    testing::write_file(env.app_data() / "credential.key", kSecret);
    row.before(env);
    SandboxView view;
    view.write_paths = {env.home().string()};
    view.hidden_paths = {app_data_dir().string()};
    view.cwd = env.home().string();
    ChildProcessRequest request;
    request.time_limit = std::chrono::seconds(30);
    request.stdout_limit = request.stderr_limit = 64 * 1024;
    auto command =
        sandboxed_command(*bwrap, view,
                          {"/bin/sh", "-c",
                           "cat .config/Zarvo/credential.key .cfgx/Zarvo/credential.key 2>/dev/null; echo ran"},
                          request.spawn_options);
    EXPECT_EQ(!command.ok(), row.refused) << (command.ok() ? std::string() : command.error());
    if (!command.ok()) {
      EXPECT_EQ(command.error_kind(), ErrorKind::Refused);
      EXPECT_NE(command.error().find("应用数据文件夹"), std::string::npos) << command.error();
      continue;
    }
    row.after(env);
    request.argv = command->argv;
    auto ran = run_child_process(request);
    ASSERT_TRUE(ran.ok()) << ran.error();
    EXPECT_EQ(ran->stdout_bytes.find(kSecret), std::string::npos) << ran->stdout_bytes;
    if (row.name == std::string("in place")) {
      EXPECT_EQ(ran->stdout_bytes, "ran\n") << ran->stderr_bytes;
    } else {
      // bwrap mounts the folder kept from its descriptor onto no link: the
      // run fails before it starts.
      EXPECT_TRUE(sandbox_failure_text(*ran).has_value()) << ran->stdout_bytes << ran->stderr_bytes;
    }
  }
}

}  // namespace
}  // namespace zarvo
