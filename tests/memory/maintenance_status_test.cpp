// The memory maintenance status kept in the settings, and the initial one.
#include <gtest/gtest.h>

#include "memory/maintenance_status.h"

namespace zarvo {
namespace {

TEST(MaintenanceStatus, StoredOnlyWhenTextHoldingAnObject) {
  struct Case {
    Json setting;
    bool found;
  };
  const Case cases[] = {
      {" {\"running\": true} \n", true}, {"[1]", false},   {"{broken", false}, {"  ", false},
      {Json{{"running", true}}, false},  {nullptr, false},
  };
  for (const Case& c : cases) {
    Json settings{{"zarvo_memory_maintenance_status_json", c.setting}};
    auto status = parse_maintenance_status_setting(settings);
    EXPECT_EQ(status.has_value(), c.found) << c.setting.dump();
    if (status) {
      EXPECT_EQ(*status, (Json{{"running", true}}));
    }
  }
  EXPECT_FALSE(parse_maintenance_status_setting(Json::array()).has_value());
}

TEST(MaintenanceStatus, DefaultHasNotRun) {
  Json status = default_maintenance_status();
  EXPECT_EQ(status.size(), 11u);
  EXPECT_EQ(status.at("started"), true);
  EXPECT_EQ(status.at("running"), false);
  EXPECT_EQ(status.at("lockState"), "owner");
  EXPECT_EQ(status.at("pendingMutations"), 0);
  EXPECT_EQ(status.at("lastSummary"), "Zarvo memory maintenance has not run yet.");
  EXPECT_TRUE(status.at("lastRunAt").is_null());
}

}  // namespace
}  // namespace zarvo
