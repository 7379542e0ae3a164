// A settings save that moves the workspace folder puts the new folder's
// collections into the store; one that leaves it where it was reads nothing.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "commands/dispatch.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> advisor_ids(const AppState& state) {
  auto ids = with_store(state, [](const AppStore& s) {
    std::vector<std::string> out;
    for (const auto& a : s.advisors) out.push_back(a.id);
    return out;
  });
  EXPECT_TRUE(ids.ok());
  return ids.ok() ? ids.value() : std::vector<std::string>{};
}

TEST(SettingsRootSwitch, AMovedWorkspaceFolderIsReadIntoTheStore) {
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    s.advisors.emplace_back().id = "from-the-store";
    return true;
  }));
  // An unchanged folder: the store's collections stay.
  ASSERT_TRUE(dispatch_ipc_channel(*state, "db:save-settings", Json{{"image_quality", "dark"}}).ok());
  EXPECT_EQ(advisor_ids(*state), std::vector<std::string>{"from-the-store"});

  // A chosen folder is the default space's root itself.
  fs::path chosen = env.root() / "chosen";
  testing::write_file(chosen / "advisors" / "a1" / "config.json", R"({"name":"A"})");
  auto saved = dispatch_ipc_channel(*state, "db:save-settings", Json{{"workspace_dir", chosen.string()}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(advisor_ids(*state), std::vector<std::string>{"a1"});
}

}  // namespace
}  // namespace zarvo
