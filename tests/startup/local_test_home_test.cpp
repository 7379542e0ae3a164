// The temporary home every test runs in: the store start-up reads first
// names the loopback official address, so no start-up task of a test reaches
// the service's built-in hosts, and the home is otherwise a fresh one.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "official_support/official_realm.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

const std::string kLoopbackApiRoot = std::string(testing::kLoopbackOfficialBaseUrl) + "/zarvo/v1";

TEST(LocalTestHome, StartUpReadsTheLoopbackOfficialAddressFromAFreshHome) {
  testing::TempEnv env;
  fs::path store_path = app_store_path();
  ASSERT_TRUE(fs::exists(store_path));
  AppStore store = load_app_store(store_path);
  auto root = official_api_root(store.settings);
  ASSERT_TRUE(root.ok()) << root.error();
  EXPECT_EQ(*root, kLoopbackApiRoot);
  // Nothing else differs from a fresh installation's start.
  AppStore fresh = initial_app_store();
  EXPECT_EQ(store.settings.size(), 1u) << store.settings.dump();
  ASSERT_EQ(store.spaces.size(), 1u);
  EXPECT_EQ(store.spaces[0].id, fresh.spaces[0].id);
  EXPECT_EQ(store.spaces[0].name, fresh.spaces[0].name);
  EXPECT_EQ(store.active_space_id, fresh.active_space_id);
  EXPECT_EQ(store.assistant_state.last_error, fresh.assistant_state.last_error);
  EXPECT_EQ(store.skills.size(), fresh.skills.size());
}

TEST(LocalTestHome, AStoreATestWritesStartsFromTheSameAddress) {
  testing::TempEnv env;
  auto root = official_api_root(testing::initial_local_store().settings);
  ASSERT_TRUE(root.ok()) << root.error();
  EXPECT_EQ(*root, kLoopbackApiRoot);
}

}  // namespace
}  // namespace zarvo
