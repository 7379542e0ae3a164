// Queueing due runs: the missed-run policies, the slot search bounds, the
// source task's next run kept in step, and a clock set back.
#include "scheduler/due_runs.h"

#include <gtest/gtest.h>

#include <map>

#include "app_state/app_store.h"
#include "scheduler/job_definitions.h"

namespace zarvo {
namespace {

constexpr int64_t kMinute = 60'000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kNow = 1'800'000'000'000;

struct DueStore {
  AppStore store;
  explicit DueStore(int64_t next_due, std::string policy = "single", int64_t interval_minutes = 60) {
    TorvaneScheduledTaskRecord task;
    task.id = "t";
    task.enabled = true;
    task.mode = "interval";
    task.interval_minutes = interval_minutes;
    task.next_run_at = std::to_string(next_due);
    task.updated_at = "1";
    store.torvane_state.scheduled_tasks = {task};
    sync_job_definitions(store);
    store.torvane_job_definitions[0].missed_run_policy = std::move(policy);
  }
  const TorvaneJobDefinitionRecord& definition() { return store.torvane_job_definitions[0]; }
  const TorvaneScheduledTaskRecord& task() { return store.torvane_state.scheduled_tasks[0]; }
};

TEST(DueRuns, ThePoliciesRunTheirSlotsAndMovePastNow) {
  struct Case {
    const char* policy;
    int64_t missed_by;
    size_t runs;
    int64_t next_due;
  };
  const Case cases[] = {
      {"single", kMinute, 1, kNow + 59 * kMinute},
      {" CatchUp ", 10 * kHour + 30 * kMinute, 11, kNow + 30 * kMinute},
      {"catchup", 3 * 24 * kHour, 25, kNow - 3 * 24 * kHour + 25 * kHour},
      {"drop", 2 * kHour + kMinute, 0, kNow + 59 * kMinute},
      // A slot that has only just come still runs under "drop".
      {"drop", 30'000, 1, kNow + 60 * kMinute - 30'000},
      {"whatever", kMinute, 1, kNow + 59 * kMinute},
  };
  for (const auto& c : cases) {
    DueStore due(kNow - c.missed_by, c.policy);
    auto ids = enqueue_due_job_runs(due.store, kNow);
    EXPECT_EQ(ids.size(), c.runs) << c.policy;
    EXPECT_EQ(due.store.torvane_job_executions.size(), c.runs) << c.policy;
    EXPECT_EQ(due.definition().next_due_at, std::to_string(c.next_due)) << c.policy;
    EXPECT_EQ(due.task().next_run_at, due.definition().next_due_at) << c.policy;
    if (c.runs > 0) {
      const auto& first = due.store.torvane_job_executions[0];
      EXPECT_EQ(first.scheduled_for_at, std::to_string(kNow - c.missed_by));
      EXPECT_EQ(first.trigger, "scheduler");
      EXPECT_EQ(first.input_snapshot["scheduledForAt"], first.scheduled_for_at);
      EXPECT_EQ(due.definition().last_enqueued_at, std::to_string(kNow));
    } else {
      EXPECT_FALSE(due.definition().last_enqueued_at) << c.policy;
    }
  }
}

TEST(DueRuns, MoreThanTheSearchBoundMissedLeavesNoNextSlot) {
  DueStore due(kNow - 3 * 24 * kHour, "single", 1);
  EXPECT_EQ(enqueue_due_job_runs(due.store, kNow).size(), 1u);
  EXPECT_FALSE(due.definition().next_due_at);
  EXPECT_FALSE(due.task().next_run_at);
}

TEST(DueRuns, ActiveDisabledAndAlreadyRunSlots) {
  DueStore active(kNow - kHour);
  TorvaneJobExecutionRecord queued;
  queued.definition_id = active.definition().id;
  queued.status = "retrying";
  active.store.torvane_job_executions.push_back(queued);
  EXPECT_TRUE(enqueue_due_job_runs(active.store, kNow).empty());
  EXPECT_EQ(active.definition().next_due_at, std::to_string(kNow - kHour));

  DueStore disabled(kNow - kHour);
  disabled.store.torvane_job_definitions[0].enabled = false;
  EXPECT_TRUE(enqueue_due_job_runs(disabled.store, kNow).empty());
  EXPECT_EQ(disabled.definition().next_due_at, std::to_string(kNow - kHour));

  DueStore done(kNow - kHour);
  TorvaneJobExecutionRecord finished;
  finished.id = "old";
  finished.definition_id = done.definition().id;
  finished.status = "succeeded";
  finished.scheduled_for_at = std::to_string(kNow - kHour);
  done.store.torvane_job_executions.push_back(finished);
  EXPECT_EQ(enqueue_due_job_runs(done.store, kNow), std::vector<std::string>{"old"});
  EXPECT_EQ(done.store.torvane_job_executions.size(), 1u);
  DueStore archived(kNow - kHour);
  finished.archived_at = "5";
  archived.store.torvane_job_executions.push_back(finished);
  EXPECT_EQ(enqueue_due_job_runs(archived.store, kNow).size(), 1u);
  EXPECT_EQ(archived.store.torvane_job_executions.size(), 2u);
}

TEST(DueRuns, ALongCycleTaskWithItsRoundsDoneRunsOnceMore) {
  AppStore store;
  TorvaneLongCycleTaskRecord task;
  task.id = "l";
  task.enabled = true;
  task.interval_minutes = 60;
  task.total_rounds = 2;
  task.completed_rounds = 2;
  task.next_run_at = std::to_string(kNow - kMinute);
  store.torvane_state.long_cycle_tasks = {task};
  sync_job_definitions(store);
  EXPECT_EQ(enqueue_due_job_runs(store, kNow).size(), 1u);
  EXPECT_FALSE(store.torvane_job_definitions[0].next_due_at);
  EXPECT_FALSE(store.torvane_state.long_cycle_tasks[0].next_run_at);
}

TEST(DueRuns, ADefinitionWithoutASourceRunsOnce) {
  AppStore store;
  TorvaneJobDefinitionRecord d;
  d.id = "free";
  d.enabled = true;
  d.next_due_at = std::to_string(kNow);
  store.torvane_job_definitions = {d};
  EXPECT_EQ(enqueue_due_job_runs(store, kNow).size(), 1u);
  EXPECT_FALSE(store.torvane_job_definitions[0].next_due_at);
}

TEST(DueRuns, AClockSetBackPullsAFarNextDueTimeToTheSlotFromNow) {
  // An hourly job whose next run was computed a day ahead of the clock now.
  DueStore due(kNow + 24 * kHour + 30 * kMinute);
  EXPECT_TRUE(pull_back_future_due_times(due.store, kNow));
  EXPECT_EQ(due.definition().next_due_at, std::to_string(kNow + kHour));
  EXPECT_EQ(due.task().next_run_at, due.definition().next_due_at);
  EXPECT_FALSE(pull_back_future_due_times(due.store, kNow));
}

TEST(DueRuns, AClockSetBackMovesEachTaskByItsOwnDefinition) {
  // Hourly and two-hourly tasks, some computed far ahead, some in step, and
  // long-cycle tasks (one with its rounds done): each far one comes back to
  // its own slot from now, the rest keep theirs.
  AppStore store;
  auto scheduled = [](std::string id, int64_t minutes, int64_t next) {
    TorvaneScheduledTaskRecord t;
    t.id = std::move(id);
    t.enabled = true;
    t.mode = "interval";
    t.interval_minutes = minutes;
    t.next_run_at = std::to_string(next);
    t.updated_at = "1";
    return t;
  };
  auto long_cycle = [](std::string id, int64_t done, int64_t next) {
    TorvaneLongCycleTaskRecord t;
    t.id = std::move(id);
    t.enabled = true;
    t.interval_minutes = 30;
    t.total_rounds = 3;
    t.completed_rounds = done;
    t.next_run_at = std::to_string(next);
    t.updated_at = "1";
    return t;
  };
  store.torvane_state.scheduled_tasks = {scheduled("far-1h", 60, kNow + 48 * kHour),
                                         scheduled("near-1h", 60, kNow + 10 * kMinute),
                                         scheduled("far-2h", 120, kNow + 30 * kHour)};
  store.torvane_state.long_cycle_tasks = {long_cycle("far-cycle", 1, kNow + 10 * kHour),
                                          long_cycle("done-cycle", 3, kNow + 10 * kHour)};
  sync_job_definitions(store);
  ASSERT_TRUE(pull_back_future_due_times(store, kNow));
  const std::map<std::string, int64_t> expected = {{"far-1h", kNow + kHour},
                                                   {"near-1h", kNow + 10 * kMinute},
                                                   {"far-2h", kNow + 2 * kHour},
                                                   {"far-cycle", kNow + 30 * kMinute},
                                                   {"done-cycle", kNow + 10 * kHour}};
  for (const auto& d : store.torvane_job_definitions) {
    ASSERT_TRUE(d.source_task_id);
    EXPECT_EQ(d.next_due_at, std::to_string(expected.at(*d.source_task_id))) << *d.source_task_id;
  }
  for (const auto& t : store.torvane_state.scheduled_tasks)
    EXPECT_EQ(t.next_run_at, std::to_string(expected.at(t.id))) << t.id;
  for (const auto& t : store.torvane_state.long_cycle_tasks)
    EXPECT_EQ(t.next_run_at, std::to_string(expected.at(t.id))) << t.id;
  EXPECT_FALSE(pull_back_future_due_times(store, kNow));
}

}  // namespace
}  // namespace zarvo
