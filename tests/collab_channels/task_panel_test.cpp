// The task panel over dockets, collaboration tasks and torvane definitions.
#include <gtest/gtest.h>

#include <limits>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "commands/collab/task_panel.h"

namespace zarvo {
namespace {

Json item_of(const Json& panel, const std::string& id) {
  for (const auto& item : panel["items"]) {
    if (item["id"] == id) return item;
  }
  return nullptr;
}

TEST(TaskPanel, ItemsOfEachSourceAndTheirOrder) {
  AppStore store;
  EXPECT_EQ(build_task_panel(store, 500), (Json{{"success", true}, {"items", Json::array()}, {"count", 0}}));
  auto& sessions = store_list<CollabSessionRecord>(store);
  sessions.push_back(CollabSessionRecord{.id = "s", .title = "", .objective = "目标"});
  auto& members = store_list<CollabMemberRecord>(store);
  members.push_back(CollabMemberRecord{.id = "m", .session_id = "s", .display_name = "甲"});
  auto& tasks = store_list<CollabTaskRecord>(store);
  tasks.push_back(CollabTaskRecord{.id = "t1",
                                   .session_id = "s",
                                   .member_id = "m",
                                   .status = "wait-review",
                                   .priority = -2,
                                   .progress_percent = 140,
                                   .updated_at = 5});
  tasks.push_back(
      CollabTaskRecord{.id = "t2", .session_id = "gone", .status = "running", .priority = 7, .updated_at = 9});
  auto& reports = store_list<CollabProgressReportRecord>(store);
  reports.push_back(CollabProgressReportRecord{.id = "r", .task_id = "t2", .summary = "进展", .progress_percent = 30});
  auto& dockets = store_list<ReviewDocketRecord>(store);
  dockets.push_back(ReviewDocketRecord{.id = "d1",
                                       .source_kind = "team",
                                       .task_id = "t1",
                                       .summary = "",
                                       .body = "正文",
                                       .priority = "urgent",
                                       .status = "pending",
                                       .updated_at = 1});
  dockets.push_back(ReviewDocketRecord{.id = "d2", .status = "approved"});
  auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  TorvaneJobDefinitionRecord rounds;
  rounds.id = "j1";
  rounds.kind = "long_cycle";
  rounds.enabled = true;
  rounds.payload = Json{{"totalRounds", 3}, {"completedRounds", 1}, {"goal", " 目标 "}};
  rounds.updated_at = "1700000000";
  definitions.push_back(rounds);
  TorvaneJobDefinitionRecord huge = rounds;
  huge.id = "j2";
  huge.payload = Json{{"totalRounds", 3}, {"completedRounds", std::numeric_limits<int64_t>::max()}};
  definitions.push_back(huge);
  TorvaneJobDefinitionRecord cooling;
  cooling.id = "j3";
  cooling.payload = Json{{"cooldown", Json{{"state", "active"}}}};
  definitions.push_back(cooling);
  TorvaneJobDefinitionRecord dead;
  dead.id = "j4";
  definitions.push_back(dead);
  store_list<TorvaneJobExecutionRecord>(store).push_back(
      TorvaneJobExecutionRecord{.id = "e", .definition_id = "j4", .status = "dead_lettered"});

  Json panel = build_task_panel(store, 500);
  EXPECT_EQ(panel["count"], 7);
  Json approval = item_of(panel, "approval:d1");
  EXPECT_EQ(approval["summary"], "正文");
  EXPECT_EQ(approval["owner"], "人工审批");
  EXPECT_EQ(approval["priorityLabel"], "紧急");
  EXPECT_TRUE(item_of(panel, "approval:d2").is_null());
  Json t1 = item_of(panel, "collab:t1");
  EXPECT_EQ(t1["status"], "review");
  EXPECT_EQ(t1["reviewCount"], 1);
  EXPECT_EQ(t1["priorityLabel"], "P0");
  EXPECT_EQ(t1["progress"], 100);
  EXPECT_EQ(t1["owner"], "甲");
  EXPECT_EQ(t1["sessionTitle"], "目标");
  Json t2 = item_of(panel, "collab:t2");
  EXPECT_EQ(t2["sessionTitle"], "-");
  EXPECT_EQ(t2["owner"], "未分配");
  EXPECT_EQ(t2["progress"], 30);
  EXPECT_EQ(t2["summary"], "进展");
  EXPECT_EQ(t2["priorityLabel"], "P7");
  Json j1 = item_of(panel, "torvane:j1");
  EXPECT_EQ(j1["progress"], 33);
  EXPECT_EQ(j1["sourceLabel"], "长周期");
  EXPECT_EQ(j1["summary"], "目标");
  EXPECT_EQ(j1["updatedAt"], 1700000000000);
  EXPECT_EQ(item_of(panel, "torvane:j2")["progress"], 100);
  EXPECT_EQ(item_of(panel, "torvane:j3")["status"], "blocked");
  EXPECT_EQ(item_of(panel, "torvane:j4")["status"], "failed");
  EXPECT_EQ(item_of(panel, "torvane:j4")["priorityLabel"], "已停用");
  // review first (newest first), then blocked, running, queued, failed.
  std::vector<std::string> order;
  for (const auto& item : panel["items"]) order.push_back(item["id"]);
  EXPECT_EQ(order, (std::vector<std::string>{"collab:t1", "approval:d1", "torvane:j3", "collab:t2", "torvane:j1",
                                             "torvane:j2", "torvane:j4"}));
  EXPECT_EQ(build_task_panel(store, 3)["count"], 3);
}

}  // namespace
}  // namespace zarvo
