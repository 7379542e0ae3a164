// Which maintenance status a status update builds on.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "memory/current_maintenance_status.h"
#include "memory/maintenance_status.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TEST(CurrentMaintenanceStatus, GivenThenStoredThenDefault) {
  testing::TempEnv env;
  struct Case {
    Json setting;
    std::optional<Json> given;
    Json expected;
  };
  const Json stored = Json{{"lockState", "reader"}};
  const Case cases[] = {
      {Json(stored.dump()), Json{{"given", true}}, Json{{"given", true}}},
      {Json(stored.dump()), std::nullopt, stored},
      {Json("[1, 2]"), std::nullopt, default_maintenance_status()},
      {Json("not json"), std::nullopt, default_maintenance_status()},
      {Json("   "), std::nullopt, default_maintenance_status()},
  };
  for (const auto& c : cases) {
    auto state =
        testing::make_test_app_state(env, Json{{std::string(settings_key::kMemoryMaintenanceStatus), c.setting}});
    auto status = current_maintenance_status(*state, c.given);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(*status, c.expected) << c.setting.dump();
  }
}

TEST(CurrentMaintenanceStatus, ABrokenStoreLockIsAnErrorEvenWithAGivenStatus) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  state->store->mark_broken();
  auto status = current_maintenance_status(*state, Json{{"given", true}});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "状态锁已损坏");
}

}  // namespace
}  // namespace zarvo
