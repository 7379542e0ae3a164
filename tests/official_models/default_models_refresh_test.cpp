// The repair of route models after a settings save, run against the stored
// settings of a real application state: it takes over only what it changed,
// so a setting changed while it waited on the service stays.
#include <gtest/gtest.h>

#include <future>

#include "ai_model_manager/official_defaults.h"
#include "app_state/app_state.h"
#include "json/json_write.h"
#include "support/fake_official.h"
#include "support/official_home.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::FakeOfficial;

TEST(DefaultModelsRefresh, ASettingChangedDuringTheRequestsStays) {
  testing::TempEnv env;
  FakeOfficial service;
  const Json signed_in = testing::sign_in_directly(service, "13800000000");
  const std::string access = signed_in.value("access_token", "");
  const Json session = {{"accessToken", access}, {"apiKey", testing::issue_key_directly(service, access)}};
  auto state = testing::make_test_app_state(env, Json{{"zarvo_official_base_url", service.base_url()},
                                                      {"zarvo_auth_session_json", session.dump()}});

  service.stall("/ai/default-models");
  auto repair = std::async(std::launch::async, [&] {
    return refresh_official_default_models(*state, "settings-model-defaults-repair", false);
  });
  ASSERT_TRUE(testing::wait_until([&] { return service.stalled_count() == 1; }));
  ASSERT_TRUE(change_app_settings(*state, [](Json& settings, bool& changed) -> Result<Json> {
                settings["debug_log_enabled"] = true;
                changed = true;
                return settings;
              }).ok());
  service.release("/ai/default-models");

  auto repaired = repair.get();
  ASSERT_TRUE(repaired.ok()) << repaired.error();
  EXPECT_TRUE(*repaired);
  const Json settings = read_app_settings(*state).value();
  EXPECT_EQ(settings["debug_log_enabled"], true);
  EXPECT_EQ(Json::parse(settings["ai_model_routes_json"].get<std::string>())["chat"]["model"], "zarvo-chat");
}

}  // namespace
}  // namespace zarvo
