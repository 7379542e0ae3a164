// Rebuilding the job definitions from the torvane tasks, and the definition
// fingerprint.
#include "scheduler/job_definitions.h"

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "records/torvane_records.h"
#include "scheduler/definition_fingerprint.h"

namespace zarvo {
namespace {

TorvaneScheduledTaskRecord scheduled(std::string id, std::string updated = "1000") {
  TorvaneScheduledTaskRecord t;
  t.id = std::move(id);
  t.name = "日报";
  t.enabled = true;
  t.mode = "daily";
  t.prompt = "写日报";
  t.time = "09:00";
  t.created_at = "900";
  t.updated_at = std::move(updated);
  t.next_run_at = "5000";
  return t;
}

TorvaneLongCycleTaskRecord long_cycle(std::string id) {
  TorvaneLongCycleTaskRecord t;
  t.id = std::move(id);
  t.name = "长任务";
  t.enabled = true;
  t.status = "running";
  t.objective = "目标";
  t.step_prompt = "步骤";
  t.interval_minutes = 60;
  t.total_rounds = 3;
  t.updated_at = "1000";
  return t;
}

TorvaneJobDefinitionRecord free_definition(std::string id, std::string updated) {
  TorvaneJobDefinitionRecord d;
  d.id = std::move(id);
  d.updated_at = std::move(updated);
  return d;
}

TEST(JobDefinitionSync, NoTasksKeepOnlyDefinitionsNotMadeFromATask) {
  AppStore store;
  sync_job_definitions(store);
  EXPECT_TRUE(store.torvane_job_definitions.empty());
  auto orphan = free_definition("jobdef-scheduled-gone", "1");
  orphan.source_kind = "scheduled";
  orphan.source_task_id = "gone";
  auto odd_kind = free_definition("odd", "1");
  odd_kind.source_kind = "other";
  odd_kind.source_task_id = "x";
  store.torvane_job_definitions = {orphan, free_definition("free", "2"), odd_kind};
  sync_job_definitions(store);
  ASSERT_EQ(store.torvane_job_definitions.size(), 1u);
  EXPECT_EQ(store.torvane_job_definitions[0].id, "free");
}

TEST(JobDefinitionSync, ANewScheduledTaskGetsItsMirrorWithTheDefaults) {
  AppStore store;
  store.torvane_state.scheduled_tasks = {scheduled("t1")};
  sync_job_definitions(store);
  ASSERT_EQ(store.torvane_job_definitions.size(), 1u);
  const auto& d = store.torvane_job_definitions[0];
  EXPECT_EQ(d.id, "jobdef-scheduled-t1");
  EXPECT_EQ(d.kind, "scheduled");
  EXPECT_EQ(d.source_kind, "scheduled");
  EXPECT_EQ(d.source_task_id, "t1");
  EXPECT_EQ(d.title, "日报");
  EXPECT_TRUE(d.enabled);
  EXPECT_EQ(d.runtime_mode, "torvane");
  EXPECT_EQ(d.trigger_kind, "daily");
  EXPECT_EQ(d.progression_kind, "single_run");
  EXPECT_EQ(d.owner_scope, "manual:torvane");
  EXPECT_EQ(d.created_by, "torvane-panel");
  EXPECT_EQ(d.creator_mode, "ui-manual");
  EXPECT_EQ(d.policy_signature, "legacy-ui-direct");
  EXPECT_EQ(d.timezone, "local");
  EXPECT_EQ(d.missed_run_policy, "single");
  EXPECT_EQ(d.task_contract_version, "task-contract/v1");
  EXPECT_FALSE(d.requires_confirmation);
  EXPECT_EQ(d.next_due_at, "5000");
  EXPECT_EQ(d.created_at, "900");
  ASSERT_TRUE(d.definition_fingerprint);
  EXPECT_EQ(d.definition_fingerprint->size(), 64u);
  EXPECT_EQ(d.payload["prompt"], "写日报");
  EXPECT_EQ(d.payload["time"], "09:00");
  EXPECT_TRUE(d.payload["weekdays"].is_null());
  EXPECT_TRUE(d.payload["lastError"].is_null());
  EXPECT_EQ(d.payload["actionType"], "torvane_prompt");
  EXPECT_EQ(d.payload["taskContractVersion"], "task-contract/v1");
  EXPECT_EQ(d.payload["policyDecision"], "allow");
  EXPECT_EQ(*d.definition_fingerprint,
            compute_definition_fingerprint("scheduled", "日报", "manual:torvane", "daily",
                                           Json{{"prompt", "写日报"},
                                                {"intervalMinutes", nullptr},
                                                {"time", "09:00"},
                                                {"weekdays", nullptr},
                                                {"runAt", nullptr}}));
}

TEST(JobDefinitionSync, ALongCycleTaskGetsItsMirror) {
  AppStore store;
  store.torvane_state.long_cycle_tasks = {long_cycle("l1")};
  sync_job_definitions(store);
  ASSERT_EQ(store.torvane_job_definitions.size(), 1u);
  const auto& d = store.torvane_job_definitions[0];
  EXPECT_EQ(d.id, "jobdef-long-cycle-l1");
  EXPECT_EQ(d.kind, "long_cycle");
  EXPECT_EQ(d.trigger_kind, "interval");
  EXPECT_EQ(d.progression_kind, "multi_round");
  EXPECT_EQ(d.payload["actionType"], "long_cycle");
  EXPECT_EQ(d.payload["totalRounds"], 3);
  EXPECT_EQ(d.payload["completedRounds"], 0);
}

TEST(JobDefinitionSync, KeptMembersSurviveAndTwoCallsGiveTheSameList) {
  AppStore store;
  store.torvane_state.scheduled_tasks = {scheduled("t1")};
  sync_job_definitions(store);
  // Changed through the accessors, as the program changes them.
  auto& d = store_list<TorvaneJobDefinitionRecord>(store)[0];
  std::string fingerprint = *d.definition_fingerprint;
  d.id = "custom-id";
  d.last_enqueued_at = "4000";
  d.task_contract_version.reset();
  d.draft_id.reset();
  d.missed_run_policy = "catchup";
  d.payload["actionType"] = 7;
  d.payload["cooldown"] = {{"state", "active"}};
  store_torvane_state(store).scheduled_tasks[0].prompt = "换了";
  sync_job_definitions(store);
  auto once = store.torvane_job_definitions;
  sync_job_definitions(store);
  EXPECT_EQ(store.torvane_job_definitions, once);
  const auto& after = store.torvane_job_definitions[0];
  EXPECT_EQ(after.id, "custom-id");
  EXPECT_EQ(after.last_enqueued_at, "4000");
  EXPECT_EQ(after.task_contract_version, "task-contract/v1");
  EXPECT_FALSE(after.draft_id);
  EXPECT_EQ(after.missed_run_policy, "catchup");
  EXPECT_EQ(after.definition_fingerprint, fingerprint);
  EXPECT_EQ(after.payload["prompt"], "换了");
  EXPECT_EQ(after.payload["actionType"], 7);
  EXPECT_EQ(after.payload["cooldown"]["state"], "active");
  auto cleared = after;
  clear_cooldown_marker(cleared);
  EXPECT_FALSE(cleared.payload.contains("cooldown"));
}

TEST(JobDefinitionSync, AnArrayPayloadIsReplacedByTheTaskMembers) {
  AppStore store;
  store.torvane_state.scheduled_tasks = {scheduled("t1")};
  sync_job_definitions(store);
  store_list<TorvaneJobDefinitionRecord>(store)[0].payload = Json::array({1, 2});
  sync_job_definitions(store);
  const Json& payload = store.torvane_job_definitions[0].payload;
  ASSERT_TRUE(payload.is_object());
  EXPECT_EQ(payload.size(), 11u);
}

TEST(JobDefinitionSync, NewestFirstWithTiesInBuildOrder) {
  AppStore store;
  store.torvane_job_definitions = {free_definition("a", "2000"), free_definition("b", "2000")};
  store.torvane_state.scheduled_tasks = {scheduled("old", "1000"), scheduled("new", "3000")};
  sync_job_definitions(store);
  std::vector<std::string> ids;
  for (const auto& d : store.torvane_job_definitions) ids.push_back(d.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"jobdef-scheduled-new", "a", "b", "jobdef-scheduled-old"}));
}

TEST(JobDefinitionSync, ARecreatedTaskGetsTheSameId) {
  AppStore store;
  store.torvane_state.scheduled_tasks = {scheduled("t1")};
  sync_job_definitions(store);
  store.torvane_state.scheduled_tasks.clear();
  sync_job_definitions(store);
  EXPECT_TRUE(store.torvane_job_definitions.empty());
  store.torvane_state.scheduled_tasks = {scheduled("t1")};
  sync_job_definitions(store);
  EXPECT_EQ(store.torvane_job_definitions[0].id, "jobdef-scheduled-t1");
}

TEST(DefinitionFingerprint, BlanksAndCaseOfTheWordsDoNotCountButTheTitlesCaseDoes) {
  Json payload = {{"a", 1}, {"b", nullptr}};
  std::string base = compute_definition_fingerprint("scheduled", "Title", "manual:torvane", "daily", payload);
  EXPECT_EQ(compute_definition_fingerprint(" SCHEDULED ", " Title\t", " Manual:Torvane", "DAILY ", payload), base);
  EXPECT_NE(compute_definition_fingerprint("scheduled", "title", "manual:torvane", "daily", payload), base);
  EXPECT_NE(compute_definition_fingerprint("scheduled", "Title", "manual:torvane", "daily", Json{{"a", 1}}), base);
  EXPECT_EQ(compute_definition_fingerprint("scheduled", "Title", "manual:torvane", "daily",
                                           Json::parse(R"({"b":null,"a":1})")),
            base);
  EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(base.size(), 64u);
}

}  // namespace
}  // namespace zarvo
