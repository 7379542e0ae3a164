// Where the programs the app starts by name come from, tried as the model
// would plant them: a bwrap in a folder on the app's PATH (one a run can
// write, and one it cannot) never runs; a program the app names is taken
// from no folder of HOME, of the data folder, of a workspace root held
// elsewhere, a folder others may write or a relative one; the sandbox program the person set runs until its file
// changes, and is refused, not tried, after.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "helpers/child_process.h"
#include "helpers/confined_program.h"
#include "helpers/program_places.h"
#include "helpers/sandboxed_child.h"
#include "helpers/sidecar_programs.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// A shell script at `path` that notes its start in `marker`, then does `then`.
void plant(const fs::path& path, const fs::path& marker, const std::string& then) {
  fs::create_directories(path.parent_path());
  testing::write_file(path, "#!/bin/sh\necho started >> '" + marker.string() + "'\n" + then);
  ::chmod(path.c_str(), 0755);
}

std::string with_path_first(const std::vector<fs::path>& folders) {
  std::string path;
  for (const fs::path& folder : folders) path += folder.string() + ":";
  const char* now = std::getenv("PATH");
  return path + (now && *now ? now : "/usr/bin:/bin");
}

ConfinedRun echo_run() {
  ConfinedRun run;
  run.argv = {"/bin/sh", "-c", "echo confined"};
  run.time_limit = std::chrono::seconds(30);
  run.stdout_limit = run.stderr_limit = 4096;
  return run;
}

TEST(ProgramPlaces, ABwrapPlantedOnTheAppsPathNeverRuns) {
  const auto system_bwrap = bwrap_program();
  if (!system_bwrap.ok()) GTEST_SKIP() << "bubblewrap is not installed";
  testing::TempEnv env;
  testing::ScopedVariables vars;
  const fs::path marker = env.root() / "planted-bwrap-ran";
  // A folder of HOME a run can write (~/.local/bin), the data folder, and
  // a folder no run writes: bwrap comes from none of them.
  const std::vector<fs::path> folders = {env.home() / ".local" / "bin", env.app_data() / "bin", env.root() / "tools"};
  for (const fs::path& folder : folders) plant(folder / "bwrap", marker, "exec '" + *system_bwrap + "' \"$@\"\n");
  vars.set("PATH", with_path_first(folders));
  ASSERT_TRUE(bwrap_program().ok());
  EXPECT_EQ(bwrap_program().value(), system_bwrap.value());
  EXPECT_TRUE(check_sandbox_available().ok());
  ConfinedRun fetch = echo_run();
  fetch.network = true;
  for (const ConfinedRun& run : {echo_run(), fetch}) {
    auto ran = run_confined_program(run);
    ASSERT_TRUE(ran.ok()) << ran.error();
    EXPECT_EQ(ran->stdout_bytes, "confined\n");
  }
  EXPECT_FALSE(fs::exists(marker));
}

TEST(ProgramPlaces, AProgramTheAppNamesComesOnlyFromAFolderNoRunWrites) {
  testing::TempEnv env;
  struct Case {
    const char* name;
    fs::path folder;
    fs::perms mode;
    bool runs;
  };
  const std::vector<Case> cases = {
      {"home", env.home() / ".local" / "bin", fs::perms(0755), false},
      {"data folder", env.app_data() / "tools", fs::perms(0755), false},
      {"others may write", env.root() / "shared-bin", fs::perms(0777), false},
      {"group may write", env.root() / "group-bin", fs::perms(0775), false},
      {"relative", "relative-bin", fs::perms(0755), false},
      {"a workspace chosen outside HOME", env.root() / "chosen-workspace" / "bin", fs::perms(0755), false},
      {"no run writes it", env.root() / "tools", fs::perms(0755), true},
  };
  // The roots the app holds, as its start-up hands them over.
  install_run_written_folders([&env] { return std::vector<fs::path>{env.root() / "chosen-workspace"}; });
  const fs::path cwd = fs::current_path();
  fs::current_path(env.root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedVariables vars;
    const fs::path marker = env.root() / (std::string("ran-") + c.name);
    plant(c.folder / "zarvo-named-tool", marker, "exit 0\n");
    fs::permissions(c.folder, c.mode);
    vars.set("PATH", c.folder.string() + ":/usr/bin:/bin");
    ChildProcessRequest request;
    request.argv = {"zarvo-named-tool"};
    auto ran = run_child_process(request);
    EXPECT_EQ(ran.ok() && ran->success(), c.runs) << (ran.ok() ? ran->stderr_bytes : ran.error());
    EXPECT_EQ(fs::exists(marker), c.runs);
    EXPECT_EQ(find_program_on_path(c.folder.string() + ":/usr/bin", "zarvo-named-tool").has_value(), c.runs);
  }
  fs::current_path(cwd);
  install_run_written_folders(nullptr);
}

TEST(ProgramPlaces, TheSandboxProgramThePersonSetIsRefusedOnceItsFileChanged) {
  const auto system_bwrap = bwrap_program();
  if (!system_bwrap.ok()) GTEST_SKIP() << "bubblewrap is not installed";
  testing::TempEnv env;
  testing::ScopedVariables vars;
  const fs::path chosen = env.root() / "person" / "bwrap";
  const fs::path marker = env.root() / "chosen-ran";
  plant(chosen, marker, "exec '" + *system_bwrap + "' \"$@\"\n");
  vars.set("ZARVO_BWRAP", chosen.string());
  auto first = run_confined_program(echo_run());
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->stdout_bytes, "confined\n");
  ASSERT_TRUE(fs::exists(marker));
  const std::string starts = testing::read_file(marker);

  // Rewritten in place: refused, and not started again.
  plant(chosen, marker, "echo rewritten\nexec '" + *system_bwrap + "' \"$@\"\n");
  auto changed = run_confined_program(echo_run());
  ASSERT_FALSE(changed.ok());
  EXPECT_NE(changed.error().find("被改变"), std::string::npos) << changed.error();
  EXPECT_FALSE(bwrap_program().ok());
  EXPECT_EQ(testing::read_file(marker), starts);

  vars.set("ZARVO_BWRAP", "person/bwrap");
  EXPECT_FALSE(bwrap_program().ok());
}

}  // namespace
}  // namespace zarvo
