// Rebuilding the job definitions from the torvane tasks, and the definition
// fingerprint.
#include "scheduler/job_definitions.h"

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/job_definition_index.h"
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
  EXPECT_EQ(*d.definition_fingerprint, compute_definition_fingerprint("scheduled", "日报", "manual:torvane", "daily",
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

// A store of six scheduled tasks, a long-cycle one and a definition made
// from no task, its definitions in step.
AppStore synced_store_of_tasks() {
  AppStore store;
  store.torvane_job_definitions = {free_definition("free", "1003")};
  for (int i = 0; i < 6; ++i)
    store.torvane_state.scheduled_tasks.push_back(scheduled("s" + std::to_string(i), std::to_string(1001 + i)));
  store.torvane_state.long_cycle_tasks = {long_cycle("l0")};
  sync_job_definitions(store);
  return store;
}

// What a run's outcome does to its task and definition: the task records
// the run, its definition is stamped.
void record_run(AppStore& store, size_t task, const std::string& at) {
  TorvaneScheduledTaskRecord& t = store_scheduled_task_to_change(store, task);
  t.last_run_at = at;
  t.last_result = "success";
  t.updated_at = at;
  const auto position = job_definition_source_position(store, "scheduled", t.id);
  ASSERT_TRUE(position.has_value());
  job_definition_to_change(store, *position).updated_at = at;
}

std::vector<std::string> definition_texts(const AppStore& store) {
  std::vector<std::string> out;
  for (const auto& d : store_list<TorvaneJobDefinitionRecord>(store))
    out.push_back(json_compact_text(record_to_value(d)));
  return out;
}

// Bringing one task's definition in step after a change of that task alone
// leaves what the whole sync leaves, however the definition moves, and
// falls back to the whole sync where the store was not in step before.
TEST(JobDefinitionSync, OneTasksSyncLeavesWhatTheWholeSyncLeaves) {
  struct Case {
    const char* name;
    std::string kind;
    std::string task;
    void (*step)(AppStore&);
    // A change left unsynced before the step, if any.
    void (*before)(AppStore&) = nullptr;
  };
  const Case cases[] = {
      {"a run moves its definition to the front", "scheduled", "s2", [](AppStore& s) { record_run(s, 2, "2000"); }},
      {"an older stamp moves it to the back", "scheduled", "s4", [](AppStore& s) { record_run(s, 4, "0999"); }},
      {"a stamp tied with the long-cycle task's", "scheduled", "s3", [](AppStore& s) { record_run(s, 3, "1000"); }},
      {"a stamp tied with another task's", "scheduled", "s1", [](AppStore& s) { record_run(s, 1, "1005"); }},
      {"a stamp tied with the free definition's", "scheduled", "s5", [](AppStore& s) { record_run(s, 5, "1003"); }},
      {"the task changed but not its definition", "scheduled", "s0",
       [](AppStore& s) { store_scheduled_task_to_change(s, 0).prompt = "改过的指令"; }},
      {"another task changed before, unsynced", "scheduled", "s3", [](AppStore& s) { record_run(s, 3, "2001"); },
       [](AppStore& s) { store_torvane_state(s).scheduled_tasks[1].name = "改名"; }},
      {"a long-cycle round", "long_cycle", "l0",
       [](AppStore& s) {
         TorvaneLongCycleTaskRecord& t = store_torvane_state(s).long_cycle_tasks[0];
         t.completed_rounds += 1;
         t.updated_at = "2002";
       }},
  };
  for (const Case& c : cases) {
    AppStore one = synced_store_of_tasks();
    sync_job_definitions(one);
    if (c.before) c.before(one);
    AppStore whole = one;
    const bool in_step = job_definitions_synced_one_per_task(one);
    EXPECT_EQ(in_step, c.before == nullptr) << c.name;
    c.step(one);
    c.step(whole);
    sync_job_definition_of_task(one, in_step, c.kind, c.task);
    sync_job_definitions(whole);
    EXPECT_EQ(definition_texts(one), definition_texts(whole)) << c.name;
    EXPECT_TRUE(job_definitions_synced(one)) << c.name;
    EXPECT_FALSE(sync_job_definitions(one)) << c.name;
  }
}

// Tasks of one stamp (a home whose tasks were all made at once): a manual
// run's queue stamps a definition alone, and bringing it back in step puts
// it back among the others of that stamp, at its task's place.
TEST(JobDefinitionSync, OneTasksSyncAmongTiedStampsLeavesWhatTheWholeSyncLeaves) {
  for (size_t task : {size_t{0}, size_t{3}, size_t{6}}) {
    AppStore one;
    one.torvane_job_definitions = {free_definition("free", "1001")};
    for (int i = 0; i < 7; ++i) one.torvane_state.scheduled_tasks.push_back(scheduled("s" + std::to_string(i), "1001"));
    sync_job_definitions(one);
    const bool in_step = job_definitions_synced_one_per_task(one);
    ASSERT_TRUE(in_step);
    AppStore whole = one;
    for (AppStore* s : {&one, &whole}) {
      const auto position = job_definition_source_position(*s, "scheduled", "s" + std::to_string(task));
      ASSERT_TRUE(position.has_value());
      job_definition_to_change(*s, *position).updated_at = "3000";
    }
    sync_job_definition_of_task(one, in_step, "scheduled", "s" + std::to_string(task));
    sync_job_definitions(whole);
    EXPECT_EQ(definition_texts(one), definition_texts(whole)) << task;
    EXPECT_TRUE(job_definitions_synced_one_per_task(one)) << task;
  }
}

TEST(JobDefinitionSync, OneTasksSyncOfATaskHeldTwiceIsTheWholeSync) {
  AppStore one = synced_store_of_tasks();
  sync_job_definitions(one);
  EXPECT_TRUE(job_definitions_synced_one_per_task(one));
  store_torvane_state(one).scheduled_tasks.push_back(scheduled("s1", "1009"));
  sync_job_definitions(one);
  EXPECT_FALSE(job_definitions_synced_one_per_task(one));
  AppStore whole = one;
  record_run(one, 1, "2000");
  record_run(whole, 1, "2000");
  sync_job_definition_of_task(one, job_definitions_synced_one_per_task(one), "scheduled", "s1");
  sync_job_definitions(whole);
  EXPECT_EQ(definition_texts(one), definition_texts(whole));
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
