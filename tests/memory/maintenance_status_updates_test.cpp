// Updates of the memory maintenance status: the pending mutation of an added
// memory, the scan after a turn, and what a commit does to the store.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "memory/maintenance_status.h"
#include "memory/maintenance_status_file.h"
#include "memory/maintenance_status_store.h"
#include "memory/memory_files.h"
#include "records/torvane_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kNow = 1'000'000;

TEST(MaintenanceStatusUpdates, PendingMutation) {
  struct Case {
    Json previous;
    int64_t count;
    int64_t due;
  };
  const std::vector<Case> cases = {
      {default_maintenance_status(), 1, kNow + 5'400'000},
      {Json{{"pendingMutations", 3}}, 4, kNow + 5'400'000},
      {Json{{"pendingMutations", 4}}, 5, kNow + 900'000},
      {Json{{"pendingMutations", 4.0}}, 1, kNow + 5'400'000},
  };
  for (const auto& c : cases) {
    Json status = pending_mutation_status(c.previous, kNow, "mutation");
    EXPECT_EQ(status["pendingMutations"], c.count) << c.previous;
    EXPECT_EQ(status["nextScheduledAt"], c.due) << c.previous;
    EXPECT_EQ(status["lastReason"], "mutation");
    EXPECT_EQ(status["lastSummary"], "Zarvo memory maintenance has not run yet.");
    EXPECT_EQ(status["lockState"], "owner");
    EXPECT_EQ(status.size(), 11u);
  }
  const Json after_pass{{"pendingMutations", 0}, {"lastSummary", "done"}, {"raw", "x"},    {"applied", 2},
                        {"archived", 1},         {"deleted", 0},          {"lastRunAt", 5}};
  Json next = pending_mutation_status(after_pass, kNow, "mutation");
  EXPECT_FALSE(next.contains("raw") || next.contains("applied") || next.contains("archived") ||
               next.contains("deleted"));
  EXPECT_EQ(next["lastSummary"], "done");
  EXPECT_EQ(next["lastRunAt"], 5);
}

TEST(MaintenanceStatusUpdates, ScanDueTimeByReplyLength) {
  std::string chinese;
  for (int i = 0; i < 1000; ++i) chinese += "字";
  const std::vector<std::pair<std::string, int64_t>> cases = {{std::string(1200, 'a'), 1'200'000},
                                                              {std::string(1201, 'a'), 300'000},
                                                              {chinese, 1'200'000}};
  for (const auto& [reply, delay] : cases) {
    Json status = maintenance_scan_status(Json{{"pendingMutations", 3}, {"raw", 1}}, kNow, kNow + 7, reply);
    EXPECT_EQ(status["nextScheduledAt"], kNow + delay) << reply.size();
    EXPECT_EQ(status["lastScanAt"], kNow + 7);
    EXPECT_EQ(status["lastReason"], "query-after");
    EXPECT_EQ(status["pendingMutations"], 3);
    EXPECT_FALSE(status.contains("raw"));
  }
  EXPECT_EQ(maintenance_scan_status(Json::object(), kNow, kNow, "")["lastSummary"],
            "Memory maintenance has not run yet.");
}

class MaintenanceStatusStore : public ::testing::Test {
 protected:
  void start(Json settings) { state = testing::make_test_app_state(env, std::move(settings)); }
  std::pair<Json, std::optional<std::string>> settings_and_due() {
    return with_store(*state,
                      [](const AppStore& store) {
                        return std::pair{store_settings(store), store_torvane_state(store).next_maintenance_at};
                      })
        .value();
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(MaintenanceStatusStore, CommitMirrorsTheDueTimeAndDropsTheLegacySetting) {
  const std::string key = settings_key::kMemoryMaintenanceStatus;
  start(Json{{key, "{}"}, {"other", 1}});
  struct Case {
    Json next;
    std::optional<std::string> mirrored;
  };
  for (const Case& c : {Case{Json(123), "123"}, Case{Json("soon"), "soon"}, Case{Json(1.5), std::nullopt},
                        Case{Json(nullptr), std::nullopt}}) {
    ASSERT_TRUE(commit_maintenance_status(*state, Json{{"nextScheduledAt", c.next}}).ok());
    auto [settings, due] = settings_and_due();
    EXPECT_EQ(due, c.mirrored) << c.next;
    EXPECT_FALSE(settings.contains(key));
    EXPECT_EQ(settings["other"], 1);
  }
}

TEST_F(MaintenanceStatusStore, PendingMutationStartsFromTheLegacySetting) {
  const std::string key = settings_key::kMemoryMaintenanceStatus;
  start(Json{{key, " {\"pendingMutations\": 4} "}});
  ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
    Json status = record_pending_mutation(std::nullopt, store, "mutation");
    EXPECT_EQ(status["pendingMutations"], 5);
    return true;
  }));
  auto [settings, due] = settings_and_due();
  EXPECT_FALSE(settings.contains(key));
  EXPECT_TRUE(due.has_value());
}

TEST_F(MaintenanceStatusStore, ScanWritesTheFileThenCommits) {
  start(Json::object());
  ASSERT_TRUE(write_maintenance_status(*state, Json{{"pendingMutations", 2}, {"lastSummary", "s"}}).ok());
  ASSERT_TRUE(record_maintenance_scan(*state, "short reply").ok());
  Json status = read_maintenance_status(*state).value().value();
  EXPECT_EQ(status["pendingMutations"], 2);
  EXPECT_EQ(status["lastSummary"], "s");
  EXPECT_EQ(status["lastReason"], "query-after");
  EXPECT_EQ(settings_and_due().second, std::to_string(status["nextScheduledAt"].get<int64_t>()));
}

TEST_F(MaintenanceStatusStore, AScanWhoseWriteFailsLeavesTheStore) {
  start(Json::object());
  const auto before = settings_and_due();
  fs::path file = memory_dir(*state).value() / "maintenance-status.json";
  fs::create_directories(file);  // no file can replace a folder
  EXPECT_FALSE(record_maintenance_scan(*state, "reply").ok());
  EXPECT_EQ(settings_and_due(), before);
}

}  // namespace
}  // namespace zarvo
