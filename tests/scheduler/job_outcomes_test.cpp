// How executions end: completion, failure with retry and dead letter, the
// cooldown, lost heartbeats, the re-queue and the trimming of history.
#include "scheduler/job_outcomes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app_state/app_store.h"

namespace zarvo {
namespace {

struct OutcomeStore {
  AppStore store;
  LeasedJobExecution lease{"e", "jobdef-scheduled-t", "scheduled", "T", "p", "scheduled-task", "scheduled", "t"};

  OutcomeStore() {
    TorvaneScheduledTaskRecord task;
    task.id = "t";
    task.enabled = true;
    task.mode = "once";
    task.next_run_at = "9";
    store.torvane_state.scheduled_tasks = {task};
    TorvaneLongCycleTaskRecord cycle;
    cycle.id = "l";
    cycle.enabled = true;
    cycle.total_rounds = 2;
    store.torvane_state.long_cycle_tasks = {cycle};
    TorvaneJobDefinitionRecord d;
    d.id = "jobdef-scheduled-t";
    d.source_kind = "scheduled";
    d.source_task_id = "t";
    d.enabled = true;
    d.payload = Json{{"cooldown", {{"state", "active"}}}};
    TorvaneJobDefinitionRecord l = d;
    l.id = "jobdef-long-cycle-l";
    l.source_kind = "long_cycle";
    l.source_task_id = "l";
    store.torvane_job_definitions = {d, l};
  }
  TorvaneJobExecutionRecord& add(std::string id, std::string status, int64_t attempts = 1,
                                 std::string definition = "jobdef-scheduled-t") {
    TorvaneJobExecutionRecord e;
    e.id = std::move(id);
    e.definition_id = std::move(definition);
    e.status = std::move(status);
    e.attempt_count = attempts;
    e.updated_at = "100";
    store.torvane_job_executions.push_back(e);
    return store.torvane_job_executions.back();
  }
  TorvaneJobExecutionRecord& at(size_t i) { return store.torvane_job_executions[i]; }
};

TEST(JobCompletion, RecordsTheResultAndTheTask) {
  OutcomeStore o;
  o.add("e", "running");
  Json result = {{"response", std::string(300, 'x')}, {"artifacts", {1, 2}}, {"sessionId", "s1"}};
  ASSERT_TRUE(complete_job_execution(o.store, o.lease, result, 5000).ok());
  const auto& e = o.at(0);
  EXPECT_EQ(e.status, "succeeded");
  EXPECT_EQ(e.completed_at, "5000");
  EXPECT_EQ(e.output_summary->size(), 280u);
  EXPECT_EQ(e.artifacts.size(), 2u);
  EXPECT_EQ(e.session_id, "s1");
  EXPECT_EQ(e.retry_bucket, "succeeded");
  EXPECT_EQ(e.checkpoints.back()["source"], "response");
  EXPECT_FALSE(o.store.torvane_job_definitions[0].payload.contains("cooldown"));
  const auto& task = o.store.torvane_state.scheduled_tasks[0];
  EXPECT_EQ(task.last_result, "success");
  EXPECT_FALSE(task.enabled);
  EXPECT_FALSE(task.next_run_at);
}

TEST(JobCompletion, ACancelledRunKeepsItsStatusAndAMissingOneFails) {
  OutcomeStore o;
  o.add("e", "cancelled");
  ASSERT_TRUE(complete_job_execution(o.store, o.lease, Json{{"response", 5}}, 5000).ok());
  EXPECT_EQ(o.at(0).status, "cancelled");
  EXPECT_FALSE(o.at(0).output_summary);
  EXPECT_EQ(o.at(0).checkpoints.back()["text"], "Execution finished after cancellation request");
  EXPECT_TRUE(o.store.torvane_state.scheduled_tasks[0].enabled);
  o.lease.execution_id = "nope";
  auto missing = complete_job_execution(o.store, o.lease, Json::object(), 1);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "执行实例不存在");
}

TEST(JobCompletion, ALongCycleTaskCountsItsRounds) {
  OutcomeStore o;
  o.lease = {"e", "jobdef-long-cycle-l", "long_cycle", "L", "p", "long-cycle-task", "long_cycle", "l"};
  o.add("e", "running", 1, "jobdef-long-cycle-l");
  ASSERT_TRUE(complete_job_execution(o.store, o.lease, Json::object(), 1).ok());
  EXPECT_EQ(o.store.torvane_state.long_cycle_tasks[0].status, "running");
  EXPECT_EQ(o.at(0).checkpoints.back()["text"], "Execution completed");
  o.at(0).status = "running";
  ASSERT_TRUE(complete_job_execution(o.store, o.lease, Json::object(), 2).ok());
  const auto& cycle = o.store.torvane_state.long_cycle_tasks[0];
  EXPECT_EQ(cycle.completed_rounds, 2);
  EXPECT_EQ(cycle.status, "completed");
  EXPECT_FALSE(cycle.enabled);
}

TEST(JobFailure, RetriesAfterFiveAndFifteenSecondsThenDeadLettersAndCoolsDown) {
  OutcomeStore o;
  auto& e = o.add("e", "running", 1);
  ASSERT_TRUE(fail_job_execution(o.store, o.lease, "boom", 1000).ok());
  EXPECT_EQ(o.at(0).status, "retrying");
  EXPECT_EQ(o.at(0).retry_not_before_at, "6000");
  EXPECT_EQ(o.at(0).retry_bucket, "retry-scheduled");
  EXPECT_EQ(o.store.torvane_state.scheduled_tasks[0].last_result, "failed");
  (void)e;
  o.at(0).status = "running";
  o.at(0).attempt_count = 2;
  ASSERT_TRUE(fail_job_execution(o.store, o.lease, "boom", 2000).ok());
  EXPECT_EQ(o.at(0).retry_not_before_at, "17000");
  o.at(0).status = "running";
  o.at(0).attempt_count = 3;
  ASSERT_TRUE(fail_job_execution(o.store, o.lease, "boom", 3000).ok());
  EXPECT_EQ(o.at(0).status, "dead_lettered");
  EXPECT_EQ(o.at(0).dead_lettered_at, "3000");
  EXPECT_EQ(o.at(0).retry_bucket, "dead-letter");
  EXPECT_EQ(o.at(0).checkpoints.back()["text"], "Execution moved to dead-letter");
  // One dead letter is not three in a row.
  EXPECT_TRUE(o.store.torvane_job_definitions[0].enabled);
}

TEST(JobCooldown, ThreeFailuresInARowSwitchTheTaskOff) {
  struct Case {
    std::vector<std::string> statuses;  // oldest first
    bool cooled;
  };
  const Case cases[] = {
      {{"failed", "dead_lettered", "dead_lettered"}, true},
      {{"dead_lettered", "queued", "dead_lettered", "dead_lettered"}, true},
      {{"dead_lettered", "succeeded", "dead_lettered", "dead_lettered"}, false},
      {{"dead_lettered", "cancelled", "dead_lettered", "dead_lettered"}, false},
      {{"dead_lettered", "dead_lettered"}, false},
  };
  for (const auto& c : cases) {
    OutcomeStore o;
    int stamp = 10;
    for (const auto& status : c.statuses) {
      // The time is taken first, so each id carries the number after its time.
      const std::string updated_at = std::to_string(stamp++);
      o.add("e" + std::to_string(stamp), status).updated_at = updated_at;
    }
    apply_failure_cooldown(o.store, "jobdef-scheduled-t", std::string("scheduled"), std::string("t"), "why", "99");
    const auto& d = o.store.torvane_job_definitions[0];
    EXPECT_EQ(!d.enabled, c.cooled) << c.statuses.size();
    EXPECT_EQ(!o.store.torvane_state.scheduled_tasks[0].enabled, c.cooled);
    if (c.cooled) {
      EXPECT_EQ(d.payload["cooldown"]["reason"], "why");
      EXPECT_EQ(d.payload["cooldown"]["consecutiveFailures"], 3);
    }
  }
}

TEST(JobHeartbeats, LostOnesRetryOrDeadLetterAndLiveRunsHereAreLeftAlone) {
  OutcomeStore o;
  o.add("fresh", "running").last_heartbeat_at = "70000";  // 30 s exactly: not lost
  o.add("stale", "running").last_heartbeat_at = "60000";
  o.add("stale-leased", "leased").last_heartbeat_at = "60000";
  o.add("last-try", "running", 3).last_heartbeat_at = "60000";
  o.add("mine", "running").last_heartbeat_at = "1";
  RunsInFlight in_flight{{"mine"}, {"jobdef-scheduled-t"}};
  EXPECT_TRUE(expire_job_heartbeats(o.store, 100000, in_flight));
  EXPECT_EQ(o.at(0).status, "running");
  EXPECT_EQ(o.at(1).status, "retrying");
  EXPECT_EQ(o.at(1).retry_bucket, "heartbeat-timeout");
  EXPECT_EQ(o.at(1).retry_not_before_at, "105000");
  EXPECT_EQ(o.at(1).last_error, "Execution heartbeat expired");
  EXPECT_EQ(o.at(2).status, "retrying");
  EXPECT_EQ(o.at(2).checkpoints.size(), 1u);
  EXPECT_EQ(o.at(3).status, "dead_lettered");
  EXPECT_EQ(o.at(4).status, "running");
  // A second pass finds nothing more to do.
  EXPECT_FALSE(expire_job_heartbeats(o.store, 100000, in_flight));
}

TEST(JobHeartbeats, AtStartUpEveryLeaseIsLost) {
  OutcomeStore o;
  o.add("running", "running").last_heartbeat_at = "99999";
  o.add("leased", "leased").last_heartbeat_at = "99999";
  EXPECT_TRUE(expire_job_heartbeats(o.store, 100000, {}, LostLeases::All));
  EXPECT_EQ(o.at(0).status, "retrying");
  EXPECT_EQ(o.at(1).status, "retrying");
}

TEST(JobRetries, ComeBackOnceTheirWaitIsOver) {
  OutcomeStore o;
  o.add("due", "retrying").retry_not_before_at = "1000";
  o.add("later", "retrying").retry_not_before_at = "1001";
  o.add("unreadable", "retrying").retry_not_before_at = "x";
  EXPECT_TRUE(requeue_due_retries(o.store, 1000));
  EXPECT_EQ(o.at(0).status, "queued");
  EXPECT_EQ(o.at(0).retry_bucket, "retry-ready");
  EXPECT_FALSE(o.at(0).retry_not_before_at);
  EXPECT_EQ(o.at(1).status, "retrying");
  EXPECT_EQ(o.at(2).status, "retrying");
  EXPECT_FALSE(requeue_due_retries(o.store, 1000));
}

TEST(JobHistory, EachDefinitionKeepsItsNewestTwoHundredFinished) {
  OutcomeStore o;
  for (int i = 0; i < 250; ++i) o.add("old-" + std::to_string(i), i % 2 ? "succeeded" : "dead_lettered");
  o.add("open", "queued");
  for (int i = 0; i < 10; ++i) o.add("other-" + std::to_string(i), "succeeded", 1, "other");
  EXPECT_TRUE(trim_finished_executions(o.store));
  const auto& list = o.store.torvane_job_executions;
  ASSERT_EQ(list.size(), 211u);
  EXPECT_EQ(list.front().id, "old-50");
  EXPECT_EQ(list[200].id, "open");
  EXPECT_FALSE(trim_finished_executions(o.store));
}

TEST(JobHistory, TrimmingTheDefinitionsThatRanLeavesWhatTheWholeTrimLeaves) {
  // Interleaved histories over and under the bound, a few erased or many.
  struct Case {
    const char* name;
    int over, under;
    std::set<std::string> ran;
  };
  const Case cases[] = {
      {"one over, one under, both ran", 203, 40, {"jobdef-scheduled-t", "other"}},
      {"many over", 260, 10, {"jobdef-scheduled-t"}},
      {"the one over did not run", 230, 10, {"other"}},
      {"none over", 200, 200, {"jobdef-scheduled-t", "other"}},
  };
  for (const Case& c : cases) {
    OutcomeStore o;
    for (int i = 0; i < std::max(c.over, c.under); ++i) {
      if (i < c.over) o.add("t-" + std::to_string(i), i % 3 ? "succeeded" : "cancelled");
      if (i == 7) o.add("open", "running");
      if (i < c.under) o.add("o-" + std::to_string(i), "failed", 1, "other");
      if (i < c.under) o.add("o-done-" + std::to_string(i), "succeeded", 1, "other");
    }
    AppStore whole = o.store;
    const bool trimmed = trim_finished_executions_of(o.store, c.ran);
    if (c.ran.count("jobdef-scheduled-t") || c.over <= 200) {
      EXPECT_EQ(trim_finished_executions(whole), trimmed) << c.name;
      EXPECT_EQ(o.store.torvane_job_executions, whole.torvane_job_executions) << c.name;
    } else {
      // The definition over the bound keeps its history until one of its
      // runs ends (or the first pass trims it all).
      EXPECT_FALSE(trimmed) << c.name;
      EXPECT_EQ(o.store.torvane_job_executions.size(), whole.torvane_job_executions.size()) << c.name;
    }
    EXPECT_FALSE(trim_finished_executions_of(o.store, c.ran)) << c.name;
  }
}

}  // namespace
}  // namespace zarvo
