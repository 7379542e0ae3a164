// One program per home, as a person meets it: a second `zarvo --headless`
// (or a window) started on a home that a running one serves refuses to
// start, says which process holds the home and leaves its files alone; the
// running one goes on and keeps what it was told. A program ended by kill -9
// leaves no lock behind. The rule covers the workspace too: two data
// folders whose active space is one folder never run at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/workspace_lock.h"
#include "support/headless_session.h"
#include "support/program_output.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessSession;
using testing::reply_value;

using Ran = testing::ProgramOutput;

Ran run_program(const std::string& arguments) { return testing::run_program_output(ZARVO_PROGRAM, arguments); }

TEST(OneProgramPerHome, ASecondProgramRefusesAndNamesTheRunningOne) {
  testing::TempEnv env;
  HeadlessSession first(ZARVO_PROGRAM);
  ASSERT_EQ(reply_value(first.invoke(1, "db:save-settings", Json{{"image_quality", "first"}}))["success"], true);
  // What a start writes first: its boot record.
  const fs::path boot = env.app_data() / "diagnostic-reports" / "runtime-state.json";
  const std::string booted = testing::read_file(boot);

  for (const char* arguments : {"--headless", ""}) {
    SCOPED_TRACE(arguments);
    Ran second = run_program(arguments);
    EXPECT_EQ(second.exit_code, 1) << second.out;
    // One line, said before anything else was done.
    EXPECT_EQ(second.out.rfind("zarvo: 另一个 Zarvo 正在使用数据目录 " + env.app_data().string() + "（进程 " +
                                   std::to_string(first.pid()) + "）",
                               0),
              0u)
        << second.out;
    EXPECT_EQ(second.out.find('\n'), second.out.size() - 1) << second.out;
  }
  EXPECT_EQ(testing::read_file(boot), booted);

  ASSERT_EQ(reply_value(first.invoke(2, "db:save-settings", Json{{"image_quality", "still first"}}))["success"], true);
  EXPECT_EQ(first.finish(), 0);
  // The home is free again once the first has ended.
  HeadlessSession third(ZARVO_PROGRAM);
  EXPECT_EQ(reply_value(third.invoke(1, "db:get-settings", nullptr))["image_quality"], "still first");
  EXPECT_EQ(third.finish(), 0);
}

TEST(OneProgramPerHome, AKilledProgramLeavesNoLock) {
  testing::TempEnv env;
  {
    HeadlessSession killed(ZARVO_PROGRAM);
    ASSERT_EQ(reply_value(killed.invoke(1, "db:save-settings", Json{{"image_quality", "kept"}}))["success"], true);
    ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
    EXPECT_EQ(killed.finish(), -1);  // ended by the signal
  }
  HeadlessSession next(ZARVO_PROGRAM);
  EXPECT_EQ(reply_value(next.invoke(1, "db:get-settings", nullptr))["image_quality"], "kept");
  EXPECT_EQ(next.finish(), 0);
}

// Whether a file of `folder` holds `text`.
bool folder_holds(const fs::path& folder, const std::string& text) {
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
    if (entry.is_regular_file() && testing::read_file(entry.path()).find(text) != std::string::npos) return true;
  return false;
}

// A second data folder under `config` (its XDG_CONFIG_HOME), its store
// changed by `change` first.
void write_second_home(const fs::path& config, const std::function<void(AppStore&)>& change) {
  AppStore store = testing::initial_local_store();
  change(store);
  testing::write_file(config / "Zarvo" / "zarvo-state.json", record_text(store));
}

// What a program says of the running one that holds `workspace`.
std::string held_by(pid_t pid, const fs::path& data, const fs::path& workspace) {
  return "另一个 Zarvo（进程 " + std::to_string(pid) + "，数据目录 " + data.string() + "）正在使用工作区 " +
         workspace.string();
}

// Two XDG_CONFIG_HOMEs with one home, so one ~/.zarvo: while the first runs,
// a second whose active space is the same folder refuses to start, names
// the first and leaves the folder's memories as they were; a second in a
// space of its own cannot switch into that folder. Once the first has ended
// the switch goes, and the first home's memory is still there.
TEST(OneProgramPerHome, TwoDataFoldersNeverShareOneWorkspaceFolder) {
  testing::TempEnv env;
  const fs::path workspace = env.home() / ".zarvo" / "spaces" / "default";
  const std::string memory = "第一个家的记忆";
  HeadlessSession first(ZARVO_PROGRAM);
  ASSERT_TRUE(reply_value(first.invoke(1, "memory:add", Json{{"content", memory}})).contains("id"));
  ASSERT_TRUE(folder_holds(workspace / "memory", memory));
  const std::string holder = held_by(first.pid(), env.app_data(), workspace);

  testing::ScopedVariables vars;
  const fs::path second_config = env.root() / "second-config";
  write_second_home(second_config, [](AppStore&) {});
  vars.set("XDG_CONFIG_HOME", second_config.string());
  Ran second = run_program("--headless");
  EXPECT_EQ(second.exit_code, 1) << second.out;
  EXPECT_EQ(second.out.rfind("zarvo: 本次不启动：" + holder, 0), 0u) << second.out;
  EXPECT_EQ(second.out.find('\n'), second.out.size() - 1) << second.out;
  EXPECT_TRUE(folder_holds(workspace / "memory", memory));

  write_second_home(second_config, [](AppStore& store) {
    store.spaces = {SpaceRecord{"default", "默认空间", "0", "0"}, SpaceRecord{"own", "Own", "0", "0"}};
    store.active_space_id = "own";
  });
  {
    HeadlessSession other(ZARVO_PROGRAM);
    Json refused = other.invoke(1, "spaces:switch", Json{{"spaceId", "default"}});
    EXPECT_EQ(refused.value("error", "").rfind(holder, 0), 0u) << refused.dump();
    EXPECT_EQ(reply_value(other.invoke(2, "spaces:list", nullptr))["activeSpaceId"], "own");
    // Its memories go to its own space's files, never over the first's.
    ASSERT_TRUE(reply_value(other.invoke(3, "memory:add", Json{{"content", "第二个家的记忆"}})).contains("id"));
    EXPECT_TRUE(folder_holds(workspace / "memory", memory));

    ASSERT_EQ(first.finish(), 0);
    Json switched = other.invoke(4, "spaces:switch", Json{{"spaceId", "default"}});
    EXPECT_EQ(reply_value(switched)["activeSpaceId"], "default") << switched.dump();
    EXPECT_EQ(other.finish(), 0);
  }
  // The second, once it could move in, wrote nothing over it either.
  EXPECT_TRUE(folder_holds(workspace / "memory", memory));
  vars.set("XDG_CONFIG_HOME", env.config_home().string());
  HeadlessSession again(ZARVO_PROGRAM);
  EXPECT_NE(reply_value(again.invoke(1, "memory:list", Json::object())).dump().find(memory), std::string::npos);
  EXPECT_EQ(again.finish(), 0);
  EXPECT_TRUE(folder_holds(workspace / "memory", memory));
}

// Two data folders whose workspace setting names one folder: a second
// program started on it refuses to start, and one elsewhere cannot point
// its setting there (the setting stays as it was) while the first runs.
TEST(OneProgramPerHome, AWorkspaceSettingCannotNameAFolderInUse) {
  testing::TempEnv env;
  const fs::path shared = env.root() / "shared";
  write_second_home(env.config_home(), [&](AppStore& store) { store.settings["workspace_dir"] = shared.string(); });
  HeadlessSession first(ZARVO_PROGRAM);
  ASSERT_TRUE(reply_value(first.invoke(1, "memory:add", Json{{"content", "共享文件夹里的记忆"}})).contains("id"));
  const std::string holder = held_by(first.pid(), env.app_data(), shared);

  testing::ScopedVariables vars;
  const fs::path second_config = env.root() / "second-config";
  write_second_home(second_config, [&](AppStore& store) { store.settings["workspace_dir"] = shared.string(); });
  vars.set("XDG_CONFIG_HOME", second_config.string());
  Ran second = run_program("--headless");
  EXPECT_EQ(second.exit_code, 1) << second.out;
  EXPECT_EQ(second.out.rfind("zarvo: 本次不启动：" + holder, 0), 0u) << second.out;

  write_second_home(second_config, [](AppStore&) {});
  HeadlessSession other(ZARVO_PROGRAM);
  const Json own_folder = reply_value(other.invoke(1, "db:get-settings", nullptr))["workspace_dir"];
  Json refused = other.invoke(2, "db:save-settings", Json{{"workspace_dir", shared.string()}});
  EXPECT_EQ(refused.value("error", "").rfind(holder, 0), 0u) << refused.dump();
  EXPECT_EQ(reply_value(other.invoke(3, "db:get-settings", nullptr))["workspace_dir"], own_folder);
  EXPECT_EQ(first.finish(), 0);
  // Free again: the folder by a link to it, then by its own name, is one
  // folder this program holds, never refused by its own lock.
  const fs::path link = env.root() / "shared-link";
  fs::create_symlink(shared, link);
  for (const fs::path& folder : {link, shared}) {
    Json moved = other.invoke(folder == link ? 4 : 5, "db:save-settings", Json{{"workspace_dir", folder.string()}});
    EXPECT_EQ(moved.value("ok", false), true) << moved.dump();
  }
  EXPECT_EQ(reply_value(other.invoke(6, "db:get-settings", nullptr))["workspace_dir"], shared.string());
  EXPECT_EQ(other.finish(), 0);
}

// A workspace folder whose lock cannot be made is not opened, as one whose
// lock another program holds is not: without the lock a second program
// could open it too. A program whose workspace setting names such a folder
// does not start, and one elsewhere cannot point its setting there (the
// setting stays as it was); each says why.
TEST(OneProgramPerHome, AWorkspaceFolderWhoseLockCannotBeMadeIsNotOpened) {
  testing::TempEnv env;
  struct Case {
    const char* name;
    std::function<void(const fs::path& root)> spoil;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"the lock's name taken by a folder",
       [](const fs::path& root) { fs::create_directories(workspace_lock_path(root)); }, "被一个文件夹占用"},
      {"the lock's name taken by a dangling link",
       [](const fs::path& root) {
         fs::create_directories(root / ".zarvo");
         fs::create_symlink(root / "nowhere", workspace_lock_path(root));
       },
       "被一个链接占用"},
      {"\".zarvo\" a file",
       [](const fs::path& root) {
         fs::create_directories(root);
         testing::write_file(root / ".zarvo", "not a folder");
       },
       "不是文件夹"},
  };
  // Root may write a folder whatever its mode.
  if (::geteuid() != 0)
    cases.push_back({"\".zarvo\" not writable",
                     [](const fs::path& root) {
                       fs::create_directories(root / ".zarvo");
                       fs::permissions(root / ".zarvo", fs::perms::owner_read | fs::perms::owner_exec);
                     },
                     "不能写入"});
  testing::ScopedVariables vars;
  const fs::path other_config = env.root() / "other-config";
  write_second_home(other_config, [](AppStore&) {});
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const fs::path root = env.root() / ("spoiled-" + std::to_string(i));
    c.spoil(root);
    const std::string refusal = "无法给工作区 " + root.string() + " 加锁（";
    vars.set("XDG_CONFIG_HOME", env.config_home().string());
    write_second_home(env.config_home(), [&](AppStore& store) { store.settings["workspace_dir"] = root.string(); });
    Ran started = run_program("--headless");
    EXPECT_EQ(started.exit_code, 1) << c.name << ": " << started.out;
    EXPECT_EQ(started.out.rfind("zarvo: 本次不启动：" + refusal, 0), 0u) << c.name << ": " << started.out;
    EXPECT_NE(started.out.find(c.reason), std::string::npos) << c.name << ": " << started.out;

    vars.set("XDG_CONFIG_HOME", other_config.string());
    HeadlessSession other(ZARVO_PROGRAM);
    const Json own_folder = reply_value(other.invoke(1, "db:get-settings", nullptr))["workspace_dir"];
    Json refused = other.invoke(2, "db:save-settings", Json{{"workspace_dir", root.string()}});
    EXPECT_EQ(refused.value("error", "").rfind(refusal, 0), 0u) << c.name << ": " << refused.dump();
    EXPECT_NE(refused.value("error", "").find(c.reason), std::string::npos) << c.name << ": " << refused.dump();
    EXPECT_EQ(reply_value(other.invoke(3, "db:get-settings", nullptr))["workspace_dir"], own_folder) << c.name;
    EXPECT_EQ(other.finish(), 0) << c.name;
  }
}

}  // namespace
}  // namespace zarvo
