// The guarded settings update on a real application state: a flow that
// changes only the account's caches leaves the user's own model settings as
// stored, and one that changes the model keys has them put in step; an
// update overtaken by a sign-in or sign-out while it waited on the service
// stores nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app_state/app_state.h"
#include "auth/auth_runtime.h"
#include "commands/official/official_settings_update.h"
#include "support/fake_official.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TEST(OfficialSettingsUpdate, CachesAloneLeaveTheModelSettings) {
  testing::TempEnv env;
  const Json initial = {{"zarvo_official_base_url", "http://127.0.0.1:1"},
                        {"ai_model_defaults_initialized_at", "1"},
                        {"api_key", "sk-legacy-0123456789"},
                        {"model_name", "old-model"}};
  auto state = testing::make_test_app_state(env, initial);
  Json copy = initial;
  copy["zarvo_auth_points_json"] = "";
  ASSERT_TRUE(
      apply_official_settings_update(*state, initial, copy, "official-bootstrap-cleared", std::nullopt, std::nullopt)
          .ok());
  Json stored = read_app_settings(*state).value();
  EXPECT_EQ(stored["api_key"], "sk-legacy-0123456789");
  EXPECT_EQ(stored["model_name"], "old-model");
  EXPECT_EQ(stored["zarvo_auth_points_json"], "");

  copy["ai_model_routes_json"] =
      Json{{"chat", {{"mode", "official"}, {"sourceId", "zarvo_official_auto"}, {"model", "zarvo-chat"}}}}.dump();
  ASSERT_TRUE(
      apply_official_settings_update(*state, initial, copy, "official-models-list", std::nullopt, std::nullopt).ok());
  stored = read_app_settings(*state).value();
  EXPECT_EQ(stored["model_name"], "zarvo-chat") << "the chat model follows the route the flow set";
  EXPECT_EQ(stored["default_ai_source_id"], "zarvo_official_auto");
}

TEST(OfficialSettingsUpdate, AGenerationMovedWhileFetchingTheDefaultsDropsTheUpdate) {
  testing::TempEnv env;
  testing::FakeOfficial service;
  // No model defaults yet: the update asks the service for them first.
  const Json initial = {{"zarvo_official_base_url", service.base_url()}, {"zarvo_auth_points_json", "old"}};
  auto state = testing::make_test_app_state(env, initial);
  uint64_t generation = current_auth_generation(*state).value();
  service.stall("/ai/default-models");
  Json copy = initial;
  copy["zarvo_auth_points_json"] = "new";
  auto update = std::async(std::launch::async, [&] {
    return apply_official_settings_update(*state, initial, copy, "official-login-sms", std::nullopt, generation);
  });
  for (int i = 0; i < 500 && service.stalled_count() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(service.stalled_count(), 1u);
  // A sign-out moves the generation while the update waits on the service.
  ASSERT_TRUE(advance_auth_generation(*state, "logout").ok());
  service.release("/ai/default-models");
  Status result = update.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "auth generation changed; stale update dropped");
  EXPECT_EQ(result.error_kind(), ErrorKind::Busy);
  EXPECT_EQ(read_app_settings(*state).value()["zarvo_auth_points_json"], "old");
}

}  // namespace
}  // namespace zarvo
