// The runtime warm cache: what a warm-up stores, when a hand-out is served
// from it and when it warms again.
#include <gtest/gtest.h>

#include <string>

#include "agent/runtime_warmup.h"
#include "app_state/store_access.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

RuntimeWarmState warm_copy(AppState& state) {
  auto copy = state.runtime_warm->state.with([](RuntimeWarmState& warm) { return warm; });
  EXPECT_TRUE(copy.ok());
  return copy.ok() ? copy.value() : RuntimeWarmState{};
}

void set_setting(AppState& state, const char* key, const std::string& value) {
  ASSERT_TRUE(edit_store(state, [&](AppStore& store) {
    store_settings(store)[key] = value;
    return true;
  }));
}

// Marks an entry so a test can tell a hand-out from the cache from a rebuild.
void mark_entry(AppState& state, const std::string& mode) {
  ASSERT_TRUE(
      state.runtime_warm->state.with([&](RuntimeWarmState& warm) { warm.entries[mode].system_prompt = "CACHED"; }).ok());
}

TEST(RuntimeWarmup, WarmsTheModesAndKeepsOnlyTheKeysDigest) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json{{"api_key", "sk-secret-value"}});
  ASSERT_TRUE(warm_runtime_prompts(*state, default_warm_modes()).ok());
  RuntimeWarmState warm = warm_copy(*state);
  ASSERT_EQ(warm.entries.size(), 3u);
  EXPECT_GT(warm.last_warmed_at, 0);
  EXPECT_EQ(warm.settings_key.size(), 64u);
  EXPECT_EQ(warm.settings_key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(warm.settings_key.find("sk-secret"), std::string::npos);
  for (const char* mode : {"wander", "torvane", "team"}) {
    const RuntimeWarmEntry& entry = warm.entries.at(mode);
    EXPECT_EQ(entry.mode, mode);
    EXPECT_FALSE(entry.session_id);
    EXPECT_GT(entry.warmed_at, 0);
    EXPECT_FALSE(entry.system_prompt.empty());
    EXPECT_EQ(entry.context_bundle.runtime_mode, mode);
    EXPECT_EQ(entry.model_config.has_value(), std::string(mode) == "wander") << mode;
  }
  EXPECT_EQ(*warm.entries.at("wander").model_config, (Json{{"runtimeMode", "wander"}}));

  // An empty list renews the key and time and leaves the entries.
  mark_entry(*state, "team");
  set_setting(*state, "model_name", "m2");
  ASSERT_TRUE(warm_runtime_prompts(*state, {}).ok());
  RuntimeWarmState renewed = warm_copy(*state);
  EXPECT_NE(renewed.settings_key, warm.settings_key);
  EXPECT_EQ(renewed.entries.at("team").system_prompt, "CACHED");
}

TEST(RuntimeWarmup, HandOutServesTheCacheUntilTheSettingsKeyChanges) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(warm_runtime_prompts(*state, default_warm_modes()).ok());
  mark_entry(*state, "wander");
  auto cached = warm_runtime_entry(*state, "wander");
  ASSERT_TRUE(cached.ok()) << cached.error();
  EXPECT_EQ(cached.value().system_prompt, "CACHED");

  for (const char* key : {"api_key", "zarvo_auth_session_json", "reasoningEffort"}) {
    mark_entry(*state, "wander");
    std::string before = warm_copy(*state).settings_key;
    set_setting(*state, key, std::string("changed-") + key);
    auto rebuilt = warm_runtime_entry(*state, "wander");
    ASSERT_TRUE(rebuilt.ok()) << rebuilt.error();
    EXPECT_NE(rebuilt.value().system_prompt, "CACHED") << key;
    EXPECT_NE(warm_copy(*state).settings_key, before) << key;
  }
  // A setting outside the key does not warm again.
  mark_entry(*state, "wander");
  set_setting(*state, "theme", "dark");
  EXPECT_EQ(warm_runtime_entry(*state, "wander").value().system_prompt, "CACHED");
}

TEST(RuntimeWarmup, UnwarmedModeIsWarmedOnDemandAndTheOthersStay) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(warm_runtime_prompts(*state, default_warm_modes()).ok());
  mark_entry(*state, "team");
  auto chat = warm_runtime_entry(*state, "chat");
  ASSERT_TRUE(chat.ok()) << chat.error();
  EXPECT_EQ(chat.value().mode, "chat");
  EXPECT_FALSE(chat.value().model_config);
  RuntimeWarmState warm = warm_copy(*state);
  EXPECT_EQ(warm.entries.size(), 4u);
  EXPECT_EQ(warm.entries.at("team").system_prompt, "CACHED");
}

TEST(RuntimeWarmup, BrokenWarmLock) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  state->runtime_warm->state.mark_broken();
  auto warmed = warm_runtime_prompts(*state, default_warm_modes());
  ASSERT_FALSE(warmed.ok());
  EXPECT_EQ(warmed.error(), "poisoned lock: another task failed inside");
  auto entry = warm_runtime_entry(*state, "wander");
  ASSERT_FALSE(entry.ok());
  EXPECT_EQ(entry.error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace zarvo
