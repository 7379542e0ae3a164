// The tick's store step with the time handed in: the runner gate, the
// start-up expiry, when the next pass comes, the dispatch budget and the
// maintenance that is not asked again at every tick.
#include "scheduler/scheduler_tick.h"

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/job_definition_index.h"
#include "app_state/scheduled_task_index.h"
#include "app_state/store_lists.h"
#include "app_state/torvane_runner_status.h"
#include "json/json_write.h"
#include "scheduler/job_definitions.h"

namespace zarvo {
namespace {

constexpr int64_t kNow = 1'800'000'000'000;

AppStore runner_store(bool enabled, bool ticking) {
  AppStore store;
  store.torvane_state.enabled = enabled;
  store.torvane_state.is_ticking = ticking;
  store.torvane_state.next_maintenance_at = std::to_string(kNow + 3'600'000);
  TorvaneScheduledTaskRecord task;
  task.id = "t";
  task.enabled = true;
  task.mode = "interval";
  task.interval_minutes = 60;
  task.next_run_at = std::to_string(kNow - 1000);
  store.torvane_state.scheduled_tasks = {task};
  return store;
}

TorvaneJobExecutionRecord lease(std::string id, std::string status, std::string heartbeat) {
  TorvaneJobExecutionRecord e;
  e.id = std::move(id);
  e.definition_id = "jobdef-scheduled-t";
  e.status = std::move(status);
  e.attempt_count = 1;
  e.last_heartbeat_at = std::move(heartbeat);
  return e;
}

TEST(SchedulerTick, OnlyAnEnabledTickingRunnerQueuesButDefinitionsAlwaysFollow) {
  struct Case {
    bool enabled, ticking;
    size_t queued;
    int64_t budget;
  };
  for (const Case c : {Case{true, true, 1, 2}, Case{true, false, 0, 0}, Case{false, true, 0, 0}}) {
    AppStore store = runner_store(c.enabled, c.ticking);
    SchedulerTickContext context;
    context.now = kNow;
    EXPECT_TRUE(tick_scheduler_store(store, context, {}));
    EXPECT_EQ(store.torvane_job_definitions.size(), 1u);
    EXPECT_EQ(context.enqueued.size(), c.queued);
    EXPECT_EQ(store.torvane_job_executions.size(), c.queued);
    EXPECT_EQ(execution_dispatch_budget(store), c.budget);
    EXPECT_EQ(store.torvane_state.last_tick_at.has_value(), c.queued == 1);
    if (c.queued) {
      EXPECT_EQ(store.torvane_state.next_tick_at, std::to_string(kNow + 20 * 60'000));
    }
  }
}

TEST(SchedulerTick, AQuietPassChangesNothingAndSleepsAMinute) {
  AppStore store = runner_store(false, false);
  SchedulerTickContext first;
  first.now = kNow;
  EXPECT_TRUE(tick_scheduler_store(store, first, {}));
  SchedulerTickContext second;
  second.now = kNow + 1;
  EXPECT_FALSE(tick_scheduler_store(store, second, {}));
  EXPECT_EQ(second.next_pass_at, kNow + 1 + kLongestTickSleepMs);
}

TEST(SchedulerTick, StartUpExpiresEveryLeaseEvenWithTheRunnerOff) {
  AppStore store = runner_store(false, false);
  store.torvane_job_executions = {lease("a", "running", std::to_string(kNow)),
                                  lease("b", "leased", std::to_string(kNow))};
  SchedulerTickContext context;
  context.now = kNow;
  context.start_up = true;
  tick_scheduler_store(store, context, {});
  for (const auto& e : store.torvane_job_executions) EXPECT_EQ(e.status, "retrying") << e.id;
}

TEST(SchedulerTick, TheNextPassComesAtTheEarliestDueMoment) {
  AppStore store = runner_store(true, true);
  sync_job_definitions(store);
  store.torvane_job_definitions[0].next_due_at = std::to_string(kNow + 40'000);
  EXPECT_EQ(next_scheduler_pass_at(store, kNow, {}), kNow + 40'000);
  auto retry = lease("r", "retrying", "");
  retry.definition_id = "other";
  retry.retry_not_before_at = std::to_string(kNow + 5000);
  store.torvane_job_executions.push_back(retry);
  EXPECT_EQ(next_scheduler_pass_at(store, kNow, {}), kNow + 5000);
  auto lost = lease("l", "running", std::to_string(kNow - 29'000));
  lost.definition_id = "another";
  store.torvane_job_executions.push_back(lost);
  EXPECT_EQ(next_scheduler_pass_at(store, kNow, {}), kNow + 1001);
  // A run in flight here is no deadline; a definition with an active
  // execution is not due.
  EXPECT_EQ(next_scheduler_pass_at(store, kNow, RunsInFlight{{"l"}, {"another"}}), kNow + 5000);
  store.torvane_job_executions.push_back(lease("q", "queued", ""));
  store.torvane_job_executions.erase(store.torvane_job_executions.begin());
  EXPECT_EQ(next_scheduler_pass_at(store, kNow, RunsInFlight{{"l"}, {"another"}}), kNow + kLongestTickSleepMs);
  store.torvane_state.next_maintenance_at.reset();
  EXPECT_EQ(next_scheduler_pass_at(store, kNow, {}), kNow);
}

TEST(SchedulerTick, DispatchBudgetIsAtLeastOne) {
  AppStore store = runner_store(true, true);
  for (int64_t configured : {-3, 0, 1}) {
    store.torvane_state.max_automation_per_tick = configured;
    EXPECT_EQ(execution_dispatch_budget(store), 1) << configured;
  }
  store.torvane_state.max_automation_per_tick = 4;
  EXPECT_EQ(execution_dispatch_budget(store), 4);
}

TEST(SchedulerTick, AMaintenanceThatLeftNoLaterTimeWaitsTenMinutes) {
  AppStore store = runner_store(true, true);
  store.torvane_state.next_maintenance_at.reset();
  EXPECT_TRUE(defer_stale_maintenance(store, kNow));
  EXPECT_EQ(store.torvane_state.next_maintenance_at, std::to_string(kNow + 600'000));
  EXPECT_FALSE(defer_stale_maintenance(store, kNow));
  store.torvane_state.next_maintenance_at = std::to_string(kNow);
  EXPECT_TRUE(defer_stale_maintenance(store, kNow));
}

// A tick that only stamps the runner keeps what was worked out for its
// tasks: the definitions stay in step without a walk, and the status view
// (made from the kept texts) is the one made afresh from the record.
TEST(SchedulerTick, ItsStampsKeepTheDefinitionsInStepAndTheStatusViewTrue) {
  AppStore store = runner_store(true, true);
  store.torvane_state.scheduled_tasks[0].next_run_at = std::to_string(kNow + 3'600'000);
  for (int i = 0; i < 3; ++i) {
    TorvaneScheduledTaskRecord task = store.torvane_state.scheduled_tasks[0];
    task.id = "t" + std::to_string(i);
    store.torvane_state.scheduled_tasks.push_back(task);
  }
  const AppStore& seen = store;
  sync_job_definitions(store);
  ASSERT_TRUE(job_definitions_synced_one_per_task(seen));
  (void)torvane_runner_status_text(seen.torvane_state, runner_status_texts(seen), torvane_state_generation(seen));
  for (int pass = 1; pass <= 3; ++pass) {
    SchedulerTickContext context;
    context.now = kNow + pass;
    EXPECT_TRUE(tick_scheduler_store(store, context, {}));
    EXPECT_TRUE(context.enqueued.empty());
    EXPECT_EQ(seen.torvane_state.last_tick_at, std::to_string(kNow + pass));
    EXPECT_TRUE(job_definitions_synced_one_per_task(seen)) << pass;
    auto text =
        torvane_runner_status_text(seen.torvane_state, runner_status_texts(seen), torvane_state_generation(seen));
    EXPECT_EQ(*text, json_compact_text(torvane_runner_status_json(seen.torvane_state))) << pass;
    ASSERT_TRUE(scheduled_task_position(seen, "t2"));
    EXPECT_EQ(scheduled_task_position(seen, "t2")->at, 3u);
  }
  // A deferred maintenance is a stamp too.
  store_torvane_state(store).next_maintenance_at.reset();
  sync_job_definitions(store);
  (void)torvane_runner_status_text(seen.torvane_state, runner_status_texts(seen), torvane_state_generation(seen));
  ASSERT_TRUE(job_definitions_synced_one_per_task(seen));
  EXPECT_TRUE(defer_stale_maintenance(store, kNow));
  EXPECT_TRUE(job_definitions_synced_one_per_task(seen));
  auto text = torvane_runner_status_text(seen.torvane_state, runner_status_texts(seen), torvane_state_generation(seen));
  EXPECT_EQ(*text, json_compact_text(torvane_runner_status_json(seen.torvane_state)));
}

}  // namespace
}  // namespace zarvo
