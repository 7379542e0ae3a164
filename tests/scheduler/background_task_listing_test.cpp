// The background task list: definition entries with their latest execution,
// orphaned executions, runtime tasks, word maps and the order.
#include "scheduler/background_task_listing.h"

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "records/runtime_records.h"

namespace zarvo {
namespace {

TorvaneJobDefinitionRecord definition(std::string id, std::string kind, bool enabled, Json payload) {
  TorvaneJobDefinitionRecord d;
  d.id = std::move(id);
  d.kind = kind;
  d.source_kind = kind;
  d.source_task_id = "task-" + d.id;
  d.enabled = enabled;
  d.title = "T";
  d.payload = std::move(payload);
  d.updated_at = "100";
  return d;
}

TorvaneJobExecutionRecord execution(std::string id, std::string definition_id, std::string status,
                                    std::string updated) {
  TorvaneJobExecutionRecord e;
  e.id = std::move(id);
  e.definition_id = std::move(definition_id);
  e.status = std::move(status);
  e.updated_at = std::move(updated);
  e.worker_mode = "main-process";
  e.checkpoints = {Json{{"text", "Execution queued"}}};
  return e;
}

const Json* entry_with(const std::vector<Json>& entries, const char* key, const std::string& value) {
  for (const auto& e : entries)
    if (e[key].is_string() && e[key] == value) return &e;
  return nullptr;
}

TEST(BackgroundTasks, AnEmptyStoreListsNothing) {
  AppStore store;
  EXPECT_TRUE(list_background_tasks(store, true).empty());
}

TEST(BackgroundTasks, DefinitionsWithoutExecutions) {
  AppStore store;
  store.torvane_job_definitions = {definition("on", "scheduled", true, Json{{"prompt", "写"}}),
                                   definition("off", "long_cycle", false,
                                              Json{{"objective", "目标"}, {"prompt", "x"}})};
  auto entries = list_background_tasks(store, false);
  ASSERT_EQ(entries.size(), 2u);
  const Json& on = *entry_with(entries, "definitionId", "on");
  EXPECT_EQ(on.size(), 25u);
  EXPECT_EQ(on["id"], "task-on");
  EXPECT_EQ(on["workerState"], "idle");
  EXPECT_EQ(on["status"], "running");
  EXPECT_EQ(on["phase"], "thinking");
  EXPECT_EQ(on["kind"], "scheduled-task");
  EXPECT_EQ(on["summary"], "写");
  EXPECT_TRUE(on["executionId"].is_null());
  EXPECT_EQ(on["rollbackState"], "not_required");
  const Json& off = *entry_with(entries, "definitionId", "off");
  EXPECT_EQ(off["workerState"], "cancelled");
  EXPECT_EQ(off["phase"], "cancelled");
  EXPECT_EQ(off["kind"], "long-cycle");
  EXPECT_EQ(off["summary"], "目标");
  EXPECT_EQ(json_compact_text(on).rfind("{\"archivedAt\"", 0), 0u);
}

TEST(BackgroundTasks, TheLatestExecutionShowsAndArchivedOnesDoNot) {
  AppStore store;
  store.torvane_job_definitions = {definition("d", "scheduled", true, Json::object())};
  auto archived = execution("newest-but-archived", "d", "succeeded", "900");
  archived.archived_at = "901";
  store.torvane_job_executions = {execution("older", "d", "succeeded", "200"),
                                  execution("newer", "d", "retrying", "300"), archived};
  auto with_turns = list_background_tasks(store, true);
  ASSERT_EQ(with_turns.size(), 1u);
  EXPECT_EQ(with_turns[0]["id"], "newer");
  EXPECT_EQ(with_turns[0]["status"], "running");
  EXPECT_EQ(with_turns[0]["phase"], "thinking");
  EXPECT_EQ(with_turns[0]["turns"].size(), 1u);
  EXPECT_TRUE(list_background_tasks(store, false)[0]["turns"].empty());
}

TEST(BackgroundTasks, WordMaps) {
  struct Case {
    const char* status;
    const char* task_status;
    const char* phase;
  };
  for (const Case c : {Case{"dead_lettered", "failed", "failed"}, Case{"retrying", "running", "thinking"},
                       Case{"leased", "running", "queued"}, Case{"completed", "completed", "completed"},
                       Case{"cancelled", "cancelled", "cancelled"}, Case{"odd", "running", "thinking"}}) {
    EXPECT_EQ(background_status_of_execution(c.status), c.task_status) << c.status;
    EXPECT_EQ(execution_phase_label(c.status), c.phase) << c.status;
  }
}

TEST(BackgroundTasks, OnlyTheLatestOrphanOfAGoneDefinitionIsListed) {
  AppStore store;
  auto old_one = execution("old", "gone", "succeeded", "100");
  auto latest = execution("latest", "gone", "dead_lettered", "200");
  latest.input_snapshot = Json{{"sourceTaskId", "t"}, {"prompt", "p"}};
  store.torvane_job_executions = {old_one, latest};
  auto entries = list_background_tasks(store, false);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["id"], "latest");
  EXPECT_EQ(entries[0]["kind"], "headless-runtime");
  EXPECT_EQ(entries[0]["title"], "Orphaned execution");
  EXPECT_EQ(entries[0]["definitionId"], "gone");
  EXPECT_EQ(entries[0]["sourceTaskId"], "t");
  EXPECT_EQ(entries[0]["status"], "failed");
}

TEST(BackgroundTasks, RuntimeTasksAndTheOrder) {
  AppStore store;
  RuntimeTask pending;
  pending.id = "rt";
  pending.status = "pending";
  pending.updated_at = 1'700'000'000'000;
  for (int i = 0; i < 20; ++i) {
    RuntimeCheckpoint c;
    c.id = "c" + std::to_string(i);
    c.summary = "s" + std::to_string(i);
    pending.checkpoints.push_back(c);
  }
  RuntimeTask media = pending;
  media.id = "media";
  media.task_type = "media-followup";
  store.runtime_tasks = {pending, media};
  store.torvane_job_definitions = {definition("d", "scheduled", true, Json::object())};
  auto entries = list_background_tasks(store, true);
  ASSERT_EQ(entries.size(), 2u);
  // An RFC 3339 text beginning with "2" sorts before a millisecond text.
  EXPECT_EQ(entries[0]["id"], "rt");
  EXPECT_EQ(entries[0]["title"], "图片结果回传任务");
  EXPECT_EQ(entries[0]["summary"], "后台任务");
  EXPECT_EQ(entries[0]["phase"], "queued");
  EXPECT_EQ(entries[0]["workerState"], "queued");
  EXPECT_EQ(entries[0]["latestText"], "s19");
  ASSERT_EQ(entries[0]["turns"].size(), 12u);
  EXPECT_EQ(entries[0]["turns"][0]["id"], "c19");
  EXPECT_EQ(entries[0].size(), 25u);
}

}  // namespace
}  // namespace zarvo
