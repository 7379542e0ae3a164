// A workspace that is the home folder, holds it or holds the app's data
// folder is refused on every road that chooses one (the folder picker's
// channel, a settings save), with the reason and the way out; a base stored
// around that check gives no space a root: no space is made, switched to or
// run in there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "commands/dispatch.h"
#include "commands/system/desktop_services.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr char kWayOut[] = "请选择主文件夹里的一个文件夹";

struct Unsafe {
  const char* name;
  std::string folder;
  const char* why;
};

std::vector<Unsafe> unsafe_folders(const testing::TempEnv& env) {
  fs::create_directories(env.root() / "links");
  std::error_code ec;
  fs::create_directory_symlink(env.home(), env.root() / "links" / "to-home", ec);
  return {
      {"the home folder", env.home().string(), "它就是你的主文件夹"},
      {"the home folder as ~", "~", "它就是你的主文件夹"},
      {"the home folder with a trailing separator", env.home().string() + "/", "它就是你的主文件夹"},
      {"a link to the home folder", (env.root() / "links" / "to-home").string(), "它就是你的主文件夹"},
      {"/", "/", "它包含你的主文件夹"},
      {"the folder above the home", env.root().string(), "它包含你的主文件夹"},
      {"the data folder's parent", env.config_home().string(), "它包含应用的数据文件夹"},
      {"the data folder's parent as ~/.config", "~/.config", "它包含应用的数据文件夹"},
      {"the data folder itself", env.app_data().string(), "它包含应用的数据文件夹"},
      {"a folder in the data folder", (env.app_data() / "work").string(), "它在应用的数据文件夹"},
  };
}

std::string stored_workspace(const AppState& state) {
  auto dir = with_store(state, [](const AppStore& store) { return store.settings.value("workspace_dir", ""); });
  return dir.ok() ? *dir : std::string("(unreadable)");
}

TEST(WorkspaceChoice, AFolderHoldingTheHomeOrTheAppsDataIsRefusedWhereverItIsChosen) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const std::string before = stored_workspace(*state);
  std::string picked;
  const DesktopServices previous = current_desktop_services();
  DesktopServices picking = previous;
  picking.pick_folder = [&picked](const std::string&) -> Result<std::vector<std::string>> {
    return std::vector<std::string>{picked};
  };
  install_desktop_services(picking);
  for (const Unsafe& c : unsafe_folders(env)) {
    SCOPED_TRACE(c.name);
    auto saved =
        dispatch_ipc_channel(*state, "db:save-settings", Json{{"workspace_dir", c.folder}}, ChannelCaller::Window);
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().find(c.why), std::string::npos) << saved.error();
    EXPECT_NE(saved.error().find(kWayOut), std::string::npos) << saved.error();
    EXPECT_NE(saved.error().find("设置未保存"), std::string::npos) << saved.error();
    EXPECT_EQ(stored_workspace(*state), before);
    // The picker's answer is judged at once; "~" is no folder a picker hands.
    if (c.folder[0] != '/') continue;
    picked = c.folder;
    auto chosen = dispatch_ipc_channel(*state, "settings:pick-workspace-dir", Json::object(), ChannelCaller::Window);
    ASSERT_FALSE(chosen.ok());
    EXPECT_EQ(chosen.error_kind(), ErrorKind::Refused);
    EXPECT_NE(chosen.error().find(c.why), std::string::npos) << chosen.error();
    EXPECT_NE(chosen.error().find(kWayOut), std::string::npos) << chosen.error();
  }
  EXPECT_FALSE(fs::exists(env.home() / "manuscripts"));
  EXPECT_FALSE(fs::exists(env.config_home() / "manuscripts"));

  // A folder inside the home is the way out, on both roads.
  const fs::path inside = env.home() / "work";
  picked = inside.string();
  auto chosen = dispatch_ipc_channel(*state, "settings:pick-workspace-dir", Json::object(), ChannelCaller::Window);
  ASSERT_TRUE(chosen.ok()) << chosen.error();
  EXPECT_EQ(chosen->value("path", ""), inside.string());
  auto saved =
      dispatch_ipc_channel(*state, "db:save-settings", Json{{"workspace_dir", inside.string()}}, ChannelCaller::Window);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(stored_workspace(*state), inside.string());
  EXPECT_TRUE(fs::is_directory(inside / "manuscripts"));
  install_desktop_services(previous);
}

// A base that holds the home, stored around the settings' check (an earlier
// build, a hand-edited store): no space's root is worked out in it, so no
// space is made, switched to or run in there.
TEST(WorkspaceChoice, AStoredHomeWorkspaceGivesNoSpaceARoot) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
    store.settings["workspace_dir"] = env.home().string();
    return true;
  }));
  // The cached root of the state's start is let go of, as a new start would.
  ASSERT_TRUE(state->workspace_root_cache.with([](fs::path& cached) { cached.clear(); }).ok());

  auto created = dispatch_ipc_channel(*state, "spaces:create", Json{{"name", "品牌甲"}}, ChannelCaller::Window);
  ASSERT_FALSE(created.ok());
  EXPECT_NE(created.error().find("它就是你的主文件夹"), std::string::npos) << created.error();
  EXPECT_FALSE(fs::exists(env.home() / "spaces"));

  auto ran = dispatch_ipc_channel(*state, "cli-runtime:execute",
                                  Json{{"argv", {"sh", "-c", "touch ran-here"}}, {"cwd", env.home().string()}},
                                  ChannelCaller::Window);
  ASSERT_FALSE(ran.ok());
  EXPECT_NE(ran.error().find(kWayOut), std::string::npos) << ran.error();
  EXPECT_FALSE(fs::exists(env.home() / "ran-here"));
  EXPECT_FALSE(fs::exists(env.home() / "manuscripts"));
}

}  // namespace
}  // namespace zarvo
