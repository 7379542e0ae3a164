// Work items on a real state: the listing order, the ready filter, status
// updates, and the seeding of an empty list from the space's torvane folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "commands/workspace_data/workspace_data_channels.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "workspace_data/store_fixture.h"
#include "workspace/work_items.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

WorkItemRecord item(std::string id, std::string updated_at, std::string effective_status = "ready") {
  WorkItemRecord r;
  r.id = std::move(id);
  r.title = "t-" + r.id;
  r.status = effective_status;
  r.effective_status = std::move(effective_status);
  r.type = "task";
  r.created_at = "1";
  r.updated_at = std::move(updated_at);
  return r;
}

std::vector<std::string> ids_of(const Json& list) {
  std::vector<std::string> ids;
  for (const Json& v : list) ids.push_back(v["id"]);
  return ids;
}

class WorkItems : public testing::StoreFixture {
 protected:
  void put(std::vector<WorkItemRecord> items) {
    ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
      s.work_items = std::move(items);
      return true;
    }));
  }
  fs::path torvane() { return env.home() / ".zarvo" / "spaces" / "default" / "torvane"; }
};

TEST(WorkItemOrder, TimesCompareAsTextsGreatestFirstAndTiesKeepStoreOrder) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> items;  // id, updatedAt
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Three digits beginning with 9 sort before thirteen beginning with 1.
      {{{"long", "1700000000000"}, {"short", "900"}}, {"short", "long"}},
      {{{"a", "5"}, {"b", "5"}, {"c", "5"}}, {"a", "b", "c"}},
      // A text that extends another is greater.
      {{{"p", "12"}, {"q", "123"}}, {"q", "p"}},
      {{{"x", ""}, {"y", "0"}}, {"y", "x"}},
  };
  for (const Case& c : cases) {
    std::vector<WorkItemRecord> items;
    for (const auto& [id, at] : c.items) items.push_back(item(id, at));
    std::vector<std::string> got;
    for (const WorkItemRecord& r : work_items_in_listing_order(items)) got.push_back(r.id);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(WorkItemOrder, ReadyKeepsPendingAndReadyOnlyByEffectiveStatus) {
  std::vector<WorkItemRecord> items = {item("p", "1", "pending"), item("r", "2", "ready"), item("R", "3", "Ready"),
                                       item("d", "4", "done"), item("b", "5", "ready")};
  items[0].status = "done";  // the stored status plays no part
  items[4].blocked_by = {"p"};
  std::vector<std::string> kept;
  for (const WorkItemRecord& r : filter_ready_work_items(items)) kept.push_back(r.id);
  EXPECT_EQ(kept, (std::vector<std::string>{"p", "r", "b"}));
}

TEST_F(WorkItems, ChannelsListGetAndUpdate) {
  put({item("w-1", "100"), item("w-2", "300", "pending"), item("w-3", "200", "done")});
  EXPECT_EQ(ids_of(ok(work_list(*state, Json()))), (std::vector<std::string>{"w-2", "w-3", "w-1"}));
  EXPECT_EQ(ids_of(ok(work_ready(*state, Json()))), (std::vector<std::string>{"w-2", "w-1"}));
  EXPECT_EQ(ok(work_get(*state, Json{{"id", "  w-3 \u3000"}}))["id"], "w-3");
  for (const Json& miss : {Json{{"id", 3}}, Json(), Json("w-3"), Json{{"id", "w-9"}}})
    EXPECT_TRUE(ok(work_get(*state, miss)).is_null()) << miss.dump();
  // The store's own list keeps its order.
  EXPECT_EQ(store().work_items[0].id, "w-1");

  struct Case {
    std::string status;
    std::string effective;
    bool completed;
  };
  for (const Case& c : {Case{"done", "done", true}, Case{"pending", "ready", false}, Case{"done", "done", true},
                        Case{"blocked", "blocked", false}}) {
    Json answer = ok(work_update(*state, Json{{"id", "w-1"}, {"status", c.status}}));
    ASSERT_EQ(answer["success"], true) << answer.dump();
    EXPECT_EQ(answer["item"]["status"], c.status);
    EXPECT_EQ(answer["item"]["effectiveStatus"], c.effective);
    EXPECT_EQ(answer["item"]["completedAt"].is_string(), c.completed) << c.status;
  }
  // The written form has all fifteen keys, unset ones as null.
  Json written = ok(work_get(*state, Json{{"id", "w-1"}}));
  EXPECT_EQ(written.size(), 15u);
  EXPECT_TRUE(written["description"].is_null());
  EXPECT_TRUE(written["metadata"].is_null());
}

TEST_F(WorkItems, UpdateChangesOnlyGivenTextsAndAlwaysTheTime) {
  WorkItemRecord stored = item("w-1", "100");
  stored.priority = 2;
  stored.summary = "old summary";
  put({stored});
  Json answer = ok(work_update(*state, Json{{"id", "w-1"}, {"title", "  "}, {"description", " new "}, {"summary", 5}}));
  EXPECT_EQ(answer["success"], true);
  WorkItemRecord after = store().work_items[0];
  EXPECT_EQ(after.title, "t-w-1");
  EXPECT_EQ(after.description, "new");
  EXPECT_EQ(after.summary, "old summary");
  EXPECT_EQ(after.priority, 2);
  EXPECT_EQ(after.status, "ready");
  EXPECT_NE(after.updated_at, "100");

  EXPECT_EQ(ok(work_update(*state, Json{{"id", "nope"}})), (Json{{"success", false}, {"error", "工作项不存在"}}));
  EXPECT_EQ(ok(work_update(*state, Json("w-1")))["success"], false);

  state->store->mark_broken();
  for (auto r : {work_list(*state, Json()), work_ready(*state, Json()), work_update(*state, Json{{"id", "w-1"}})}) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "状态锁已损坏");
  }
}

TEST_F(WorkItems, FirstListingSeedsAnEmptyListFromTheSpaceFolderOnce) {
  write_file(torvane() / "work-items" / "a.json", R"({"id":"a","title":"A","updatedAt":"1700000000001"})");
  write_file(torvane() / "work-items" / "b.json", R"({"id":"b","title":"B","updatedAt":"1700000000002"})");
  write_file(torvane() / "background-runner.json",
             R"({"enabled":true,"scheduledTasks":{"t1":{"id":"folder-task","name":"From folder"}}})");
  EXPECT_EQ(ids_of(ok(work_list(*state, Json()))), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(store().torvane_state.enabled);
  ASSERT_EQ(store().torvane_state.scheduled_tasks.size(), 1u);

  // A second listing does not read the folder again.
  write_file(torvane() / "work-items" / "c.json", R"({"id":"c","updatedAt":"1700000000003"})");
  EXPECT_EQ(ids_of(ok(work_list(*state, Json()))), (std::vector<std::string>{"b", "a"}));
}

TEST_F(WorkItems, SeedingNeverDiscardsStoredRunnerTasks) {
  write_file(torvane() / "work-items" / "a.json", R"({"id":"a"})");
  write_file(torvane() / "background-runner.json", R"({"scheduledTasks":{"t1":{"id":"folder-task"}}})");
  TorvaneScheduledTaskRecord mine;
  mine.id = "user-task";
  ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
    s.torvane_state.scheduled_tasks.push_back(mine);
    return true;
  }));
  EXPECT_EQ(ids_of(ok(work_list(*state, Json()))), (std::vector<std::string>{"a"}));
  AppStore after = store();
  ASSERT_EQ(after.torvane_state.scheduled_tasks.size(), 1u);
  EXPECT_EQ(after.torvane_state.scheduled_tasks[0].id, "user-task");
}

TEST_F(WorkItems, ListingStillAnswersWhenTheSpaceRootCannotBeResolved) {
  // A workspace folder that is a file: seeding fails, the listing does not.
  write_file(env.root() / "not-a-dir", "x");
  ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
    s.settings = Json{{"workspace_dir", (env.root() / "not-a-dir").string()}};
    return true;
  }));
  EXPECT_FALSE(seed_work_items_from_workspace(*state).ok());
  EXPECT_EQ(ok(work_list(*state, Json())), Json::array());
}

}  // namespace
}  // namespace zarvo
