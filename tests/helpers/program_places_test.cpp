// Where the programs the app starts by name come from, tried as the model
// would plant them: a bwrap in a folder on the app's PATH (one a run can
// write, and one it cannot) never runs; a program the app names is taken
// from no folder of HOME, of the data folder, of a workspace root held
// elsewhere, a folder others may write or a relative one; a program the
// app names is found once, refused (not tried, not looked for again) once
// its file changed, and one put later in a folder earlier on PATH is never
// taken; the sandbox program the person set runs until its file changes,
// and is refused, not tried, after.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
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
    EXPECT_EQ(find_program_on_path(c.folder.string() + ":/usr/bin", "zarvo-named-tool").ok(), c.runs);
  }
  fs::current_path(cwd);
  install_run_written_folders(nullptr);
}

TEST(ProgramPlaces, AProgramTheAppNamesIsRefusedOnceItsFileChanged) {
  testing::TempEnv env;
  struct Case {
    const char* name;
    std::function<void(const fs::path& program, const fs::path& marker)> change;
  };
  const std::vector<Case> cases = {
      {"rewritten in place",
       [](const fs::path& program, const fs::path& marker) { plant(program, marker, "echo rewritten\nexit 0\n"); }},
      {"replaced by another file",
       [](const fs::path& program, const fs::path& marker) {
         plant(program.string() + ".new", marker, "exit 0\n");
         fs::rename(program.string() + ".new", program);
       }},
      {"replaced by a link",
       [&env](const fs::path& program, const fs::path& marker) {
         plant(env.root() / "elsewhere" / "tool", marker, "exit 0\n");
         fs::remove(program);
         fs::create_symlink(env.root() / "elsewhere" / "tool", program);
       }},
      {"removed", [](const fs::path& program, const fs::path&) { fs::remove(program); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedVariables vars;
    // A folder of its own for each case: each is a PATH the app has not
    // looked in yet.
    const fs::path folder = env.root() / c.name / "bin";
    const fs::path program = folder / "zarvo-changed-tool";
    const fs::path marker = env.root() / c.name / "starts";
    plant(program, marker, "exit 0\n");
    const std::string path = folder.string() + ":/usr/bin:/bin";
    vars.set("PATH", path);
    ChildProcessRequest request;
    request.argv = {"zarvo-changed-tool"};
    auto first = run_child_process(request);
    ASSERT_TRUE(first.ok() && first->success()) << (first.ok() ? first->stderr_bytes : first.error());
    ASSERT_EQ(testing::read_file(marker), "started\n");
    ASSERT_TRUE(find_program_on_path(path, "zarvo-changed-tool").ok());

    c.change(program, marker);
    auto again = run_child_process(request);
    ASSERT_FALSE(again.ok()) << again->stdout_bytes;
    EXPECT_EQ(again.error_kind(), ErrorKind::Refused);
    EXPECT_NE(again.error().find("被改变"), std::string::npos) << again.error();
    EXPECT_EQ(testing::read_file(marker), "started\n");
    // Every road that names it: the content tools' and the confined one's
    // lookup, and a start under a keeper.
    auto looked = find_program_on_path(path, "zarvo-changed-tool");
    ASSERT_FALSE(looked.ok());
    EXPECT_EQ(looked.error_kind(), ErrorKind::Refused);
    ConfinedRun confined = echo_run();
    confined.argv = {"zarvo-changed-tool"};
    auto through_sandbox = run_confined_program(confined);
    ASSERT_FALSE(through_sandbox.ok());
    EXPECT_NE(through_sandbox.error().find("被改变"), std::string::npos) << through_sandbox.error();
    request.spawn_options.kept = true;
    EXPECT_FALSE(run_child_process(request).ok());
    EXPECT_EQ(testing::read_file(marker), "started\n");
  }
}

TEST(ProgramPlaces, AProgramPutLaterInAFolderEarlierOnPathIsNeverTaken) {
  testing::TempEnv env;
  testing::ScopedVariables vars;
  const fs::path early = env.root() / "early";
  const fs::path late = env.root() / "late";
  const fs::path early_marker = env.root() / "early-starts";
  const fs::path late_marker = env.root() / "late-starts";
  fs::create_directories(early);
  plant(late / "zarvo-found-tool", late_marker, "exit 0\n");
  const std::string path = early.string() + ":" + late.string() + ":/usr/bin:/bin";
  vars.set("PATH", path);
  ChildProcessRequest request;
  request.argv = {"zarvo-found-tool"};
  auto first = run_child_process(request);
  ASSERT_TRUE(first.ok() && first->success()) << (first.ok() ? first->stderr_bytes : first.error());

  plant(early / "zarvo-found-tool", early_marker, "exit 0\n");
  auto second = run_child_process(request);
  ASSERT_TRUE(second.ok() && second->success()) << (second.ok() ? second->stderr_bytes : second.error());
  EXPECT_EQ(find_program_on_path(path, "zarvo-found-tool").value(), late / "zarvo-found-tool");
  EXPECT_EQ(testing::read_file(late_marker), "started\nstarted\n");
  EXPECT_FALSE(fs::exists(early_marker));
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
