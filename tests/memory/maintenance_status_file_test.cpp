// The maintenance status file: what counts as a status, the pending count,
// and the status channel's choice between the file, the setting and the
// default.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_state/settings_keys.h"
#include "commands/dispatch.h"
#include "memory/maintenance_status.h"
#include "memory/maintenance_status_file.h"
#include "memory/memory_files.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(MaintenancePendingCount, OnlySignedIntegersCount) {
  struct Case {
    std::optional<Json> status;
    int64_t count;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 0},
      {Json::object(), 0},
      {Json{{"pendingMutations", 4}}, 4},
      {Json{{"pendingMutations", 4.0}}, 0},
      {Json{{"pendingMutations", "4"}}, 0},
      {Json{{"pendingMutations", 9223372036854775807ull}}, 9223372036854775807LL},
      {Json{{"pendingMutations", 9223372036854775808ull}}, 0},
      {Json{{"pendingMutations", -2}}, -2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(maintenance_pending_count(c.status), c.count) << (c.status ? c.status->dump() : "none");
}

class MaintenanceStatusFile : public ::testing::Test {
 protected:
  void start(Json settings) {
    state = testing::make_test_app_state(env, std::move(settings));
    file = memory_dir(*state).value() / "maintenance-status.json";
  }
  void write_raw(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  Json channel() {
    auto outcome = ask_chain_router("handle_workspace_data_channel", *state, "memory:maintenance-status", Json());
    EXPECT_TRUE(std::holds_alternative<ChannelDone>(outcome));
    return std::holds_alternative<ChannelDone>(outcome) ? std::get<ChannelDone>(outcome).value : Json();
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path file;
};

TEST_F(MaintenanceStatusFile, FileThenSettingThenDefault) {
  const Json legacy{{"pendingMutations", 3}, {"lastReason", "legacy"}};
  start(Json{{std::string(settings_key::kMemoryMaintenanceStatus), "  " + legacy.dump() + "\n"}});
  EXPECT_EQ(read_maintenance_status(*state).value(), std::nullopt);
  EXPECT_EQ(channel(), legacy);

  for (const char* not_a_status : {"[1, 2]", "{broken", ""}) {
    write_raw(not_a_status);
    EXPECT_EQ(read_maintenance_status(*state).value(), std::nullopt) << not_a_status;
    EXPECT_EQ(channel(), legacy) << not_a_status;
  }

  const Json current{{"pendingMutations", 1}, {"lastReason", "mutation"}};
  ASSERT_TRUE(write_maintenance_status(*state, current).ok());
  EXPECT_EQ(read_maintenance_status(*state).value(), current);
  EXPECT_EQ(channel(), current);
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "{\n  \"lastReason\": \"mutation\",\n  \"pendingMutations\": 1\n}");
}

TEST_F(MaintenanceStatusFile, NothingRecordedAnswersTheDefault) {
  start(Json{{std::string(settings_key::kMemoryMaintenanceStatus), "[1]"}});
  EXPECT_EQ(channel(), default_maintenance_status());
}

}  // namespace
}  // namespace zarvo
