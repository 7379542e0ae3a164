// The execution queue: the status rule, creation, ids, prompts, the claim and
// the start.
#include "scheduler/job_queue.h"

#include <gtest/gtest.h>

#include <functional>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"

namespace zarvo {
namespace {

TorvaneJobDefinitionRecord definition(std::string id, std::optional<std::string> source_kind = std::nullopt) {
  TorvaneJobDefinitionRecord d;
  d.id = std::move(id);
  d.kind = source_kind.value_or("custom");
  d.title = "标题";
  d.source_kind = std::move(source_kind);
  d.payload = Json{{"prompt", "做事"}};
  return d;
}

TorvaneJobExecutionRecord execution(std::string id, std::string definition_id, std::string status) {
  TorvaneJobExecutionRecord e;
  e.id = std::move(id);
  e.definition_id = std::move(definition_id);
  e.status = std::move(status);
  return e;
}

TEST(JobTransitions, FollowTheTable) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  const Case cases[] = {
      {"queued", "leased", true},     {"queued", "cancelled", true},    {"queued", "running", false},
      {"leased", "running", true},    {"leased", "failed", false},      {"running", "succeeded", true},
      {"running", "failed", true},    {"running", "running", true},     {"failed", "retrying", true},
      {"failed", "queued", false},    {"retrying", "queued", true},     {"cancelled", "queued", true},
      {"succeeded", "queued", false}, {"succeeded", "succeeded", true}, {"dead_lettered", "queued", false},
      {"weird", "queued", false},     {"weird", "weird", true},         {"Queued", "leased", false},
  };
  for (const auto& c : cases) {
    auto e = execution("e", "d", c.from);
    Status moved = transition_job_execution(e, c.to, "77");
    EXPECT_EQ(moved.ok(), c.allowed) << c.from << " -> " << c.to;
    if (c.allowed) {
      EXPECT_EQ(e.status, c.to);
      EXPECT_EQ(e.updated_at, "77");
    } else {
      EXPECT_EQ(moved.error(), std::string("invalid execution transition: ") + c.from + " -> " + c.to);
      EXPECT_EQ(e.status, c.from);
      EXPECT_EQ(e.updated_at, "");
    }
  }
  auto done = execution("e", "d", "succeeded");
  done.completed_at = "1";
  ASSERT_TRUE(transition_job_execution(done, "succeeded", "9").ok());
  EXPECT_EQ(done.completed_at, "9");
}

TEST(JobCreation, AFreshExecutionIsQueuedWithOneCheckpoint) {
  auto d = definition("def");
  auto e = new_job_execution(d, "1000", std::nullopt, "scheduler", Json::object());
  EXPECT_EQ(e.status, "queued");
  EXPECT_EQ(e.scheduled_for_at, "1000");
  EXPECT_EQ(e.idempotency_key, "def:1000");
  EXPECT_EQ(e.retry_bucket, "initial");
  EXPECT_EQ(e.heartbeat_timeout_ms, 30000);
  EXPECT_EQ(e.worker_mode, "main-process");
  EXPECT_EQ(e.id.rfind("jobexec-", 0), 0u);
  EXPECT_EQ(e.run_id->rfind("run-", 0), 0u);
  ASSERT_EQ(e.checkpoints.size(), 1u);
  EXPECT_EQ(e.checkpoints[0]["text"], "Execution queued");
  EXPECT_EQ(e.checkpoints[0]["source"], "system");
  EXPECT_EQ(e.checkpoints[0]["at"], e.created_at);
  EXPECT_EQ(json_compact_text(e.checkpoints[0]).rfind("{\"at\"", 0), 0u);
  d.next_due_at = "500";
  EXPECT_EQ(new_job_execution(d, "1000", std::nullopt, std::nullopt, nullptr).scheduled_for_at, "500");
  EXPECT_EQ(new_job_execution(d, "1000", std::string("700"), std::nullopt, nullptr).scheduled_for_at, "700");
}

TEST(JobCreation, ATakenIdGetsTheLengthSuffixAndATakenSuffixMovesOn) {
  AppStore store;
  for (int i = 0; i < 7; ++i) store.torvane_job_executions.push_back(execution("x" + std::to_string(i), "d", "queued"));
  store.torvane_job_executions[3].id = "jobexec-1";
  auto e = execution("jobexec-1", "d", "queued");
  EXPECT_EQ(append_job_execution(store, e), "jobexec-1-8");
  // The list now holds 8, so the next one would be "-9": make that taken too.
  store.torvane_job_executions[0].id = "jobexec-1-9";
  EXPECT_EQ(append_job_execution(store, e), "jobexec-1-10");
  EXPECT_EQ(store.torvane_job_executions.back().id, "jobexec-1-10");
}

TEST(JobPrompts, ByTheSourceKind) {
  auto plain = definition("d");
  plain.payload = Json{{"prompt", 5}, {"objective", "目标"}};
  EXPECT_EQ(job_definition_prompt(plain), "");
  plain.payload = Json{{"objective", "目标"}};
  EXPECT_EQ(job_definition_prompt(plain), "目标");
  plain.payload = Json::array();
  EXPECT_EQ(job_definition_prompt(plain), "");
  auto cycle = definition("d", "long_cycle");
  cycle.payload = Json::object();
  EXPECT_EQ(job_definition_prompt(cycle), "目标：\n\n当前轮执行指令：");
  auto scheduled = definition("d", "scheduled");
  std::string prompt = job_definition_prompt(scheduled);
  EXPECT_EQ(prompt.rfind("你正在执行一个已经创建好的自动化任务，不是在创建新的定时任务。\n", 0), 0u);
  EXPECT_NE(prompt.find("\n\n任务指令：\n做事"), std::string::npos);
}

struct QueueStore {
  AppStore store;
  QueueStore() {
    store.torvane_job_definitions = {definition("a", "scheduled"), definition("b")};
    store.torvane_job_definitions[0].source_task_id = "task-a";
  }
  TorvaneJobExecutionRecord& add(std::string id, std::string def, std::string status) {
    store.torvane_job_executions.push_back(execution(std::move(id), std::move(def), std::move(status)));
    return store.torvane_job_executions.back();
  }
};

TEST(JobClaim, LeasesTheFirstDueQueuedOne) {
  QueueStore q;
  q.add("e1", "a", "queued").retry_not_before_at = "letters";
  auto claimed = claim_job_execution(q.store, 1000, std::nullopt, {});
  ASSERT_TRUE(claimed.ok());
  ASSERT_TRUE(claimed->has_value());
  const LeasedJobExecution& lease = **claimed;
  EXPECT_EQ(lease.execution_id, "e1");
  EXPECT_EQ(lease.automation_kind, "scheduled-task");
  EXPECT_EQ(lease.source_task_id, "task-a");
  const auto& e = q.store.torvane_job_executions[0];
  EXPECT_EQ(e.status, "leased");
  EXPECT_EQ(e.attempt_count, 1);
  EXPECT_EQ(e.attempt_no, 1);
  EXPECT_EQ(e.worker_id, "torvane-runner");
  EXPECT_EQ(e.retry_bucket, "claimed");
  EXPECT_FALSE(e.retry_not_before_at);
  EXPECT_EQ(e.last_heartbeat_at, "1000");
  EXPECT_EQ(e.checkpoints.back()["text"], "Execution leased");
}

TEST(JobClaim, TheHeadOfTheLineWaitsForItsDefinitionsRun) {
  QueueStore q;
  q.add("running", "a", "running");
  q.add("next", "a", "queued");
  q.add("other", "b", "queued");
  auto claimed = claim_job_execution(q.store, 1000, std::nullopt, {});
  ASSERT_TRUE(claimed.ok());
  EXPECT_FALSE(claimed->has_value());
}

TEST(JobClaim, NoClaimLeasesForADefinitionWithARunInFlightHere) {
  QueueStore q;
  q.add("cancelled-but-working", "a", "cancelled");
  q.add("queued", "a", "queued");
  RunsInFlight in_flight{{"cancelled-but-working"}, {"a"}};
  auto by_queue = claim_job_execution(q.store, 1000, std::nullopt, in_flight);
  ASSERT_TRUE(by_queue.ok());
  EXPECT_FALSE(by_queue->has_value());
  auto by_id = claim_job_execution(q.store, 1000, std::string("queued"), in_flight);
  ASSERT_TRUE(by_id.ok());
  EXPECT_FALSE(by_id->has_value());
  EXPECT_EQ(q.store.torvane_job_executions[1].status, "queued");
}

TEST(JobClaim, ByIdTakesRetryingWhenDueAndCancelledThroughQueued) {
  QueueStore q;
  auto& waiting = q.add("w", "a", "retrying");
  waiting.retry_not_before_at = "2000";
  auto early = claim_job_execution(q.store, 1999, std::string("w"), {});
  ASSERT_TRUE(early.ok());
  EXPECT_FALSE(early->has_value());
  auto on_time = claim_job_execution(q.store, 2000, std::string("w"), {});
  ASSERT_TRUE(on_time.ok() && on_time->has_value());
  EXPECT_EQ(q.store.torvane_job_executions[0].status, "leased");

  auto& cancelled = q.add("c", "b", "cancelled");
  cancelled.completed_at = "5";
  cancelled.attempt_count = 1;
  auto again = claim_job_execution(q.store, 3000, std::string("c"), {});
  ASSERT_TRUE(again.ok() && again->has_value());
  const auto& c = q.store.torvane_job_executions[1];
  EXPECT_EQ(c.status, "leased");
  EXPECT_FALSE(c.completed_at);
  EXPECT_EQ(c.attempt_count, 2);
  EXPECT_EQ(c.attempt_no, 2);
  auto none = claim_job_execution(q.store, 3000, std::string(""), {});
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

TEST(JobClaim, AQueuedOrphanIsDeadLetteredAndBlocksNothing) {
  QueueStore q;
  q.add("orphan", "gone", "queued");
  q.add("fine", "b", "queued");
  auto claimed = claim_job_execution(q.store, 1000, std::nullopt, {});
  ASSERT_TRUE(claimed.ok());
  ASSERT_TRUE(claimed->has_value());
  EXPECT_EQ((*claimed)->execution_id, "fine");
  const auto& orphan = q.store.torvane_job_executions[0];
  EXPECT_EQ(orphan.status, "dead_lettered");
  EXPECT_EQ(orphan.last_error, "任务定义不存在");
  EXPECT_EQ(orphan.attempt_count, 0);

  q.add("named-orphan", "gone", "queued");
  auto named = claim_job_execution(q.store, 1000, std::string("named-orphan"), {});
  ASSERT_FALSE(named.ok());
  EXPECT_EQ(named.error(), "任务定义不存在");
  EXPECT_EQ(q.store.torvane_job_executions[2].status, "dead_lettered");
}

TEST(JobStart, KeepsTheFirstStartTime) {
  QueueStore q;
  q.add("e", "a", "leased");
  ASSERT_TRUE(start_job_execution(q.store, "e", "10").ok());
  ASSERT_TRUE(start_job_execution(q.store, "e", "20").ok());
  const auto& e = q.store.torvane_job_executions[0];
  EXPECT_EQ(e.started_at, "10");
  EXPECT_EQ(e.last_heartbeat_at, "20");
  EXPECT_EQ(e.retry_bucket, "running");
  EXPECT_EQ(e.checkpoints.size(), 2u);
  auto missing = start_job_execution(q.store, "nope", "30");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "执行实例不存在");
  q.add("q", "a", "queued");
  auto refused = start_job_execution(q.store, "q", "30");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "invalid execution transition: queued -> running");
}

TEST(JobActivity, CountsQueuedLeasedRunningAndRetrying) {
  std::vector<TorvaneJobExecutionRecord> list = {execution("1", "d", "succeeded"), execution("2", "d", "cancelled")};
  EXPECT_FALSE(has_active_job_execution(list, "d"));
  for (const char* status : {"queued", "leased", "running", "retrying"}) {
    auto with = list;
    with.push_back(execution("3", "d", status));
    EXPECT_TRUE(has_active_job_execution(with, "d")) << status;
    EXPECT_FALSE(has_active_job_execution(with, "other")) << status;
  }
}

// The executions found by id and by definition through the positions kept
// beside their list: after appends, changes in place, erases, a reorder
// through the plain accessor and a copy, each lookup answers what a walk
// over the list answers.
std::optional<size_t> walked_position(const AppStore& store, const std::string& id) {
  const auto& list = store_list<TorvaneJobExecutionRecord>(store);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].id == id) return i;
  return std::nullopt;
}

// Every id and definition the steps use, looked up both ways.
void expect_lookups_agree(AppStore& store, const std::string& step) {
  const std::vector<std::string> ids = {"e0", "e1", "e2", "e3", "e4", "e5", "fresh", "gone"};
  for (const std::string& id : ids) {
    const std::optional<size_t> walked = walked_position(std::as_const(store), id);
    TorvaneJobExecutionRecord* found = find_job_execution(store, id);
    ASSERT_EQ(found != nullptr, walked.has_value()) << step << ": " << id;
    if (found) {
      EXPECT_EQ(found, &store.torvane_job_executions[*walked]) << step << ": " << id;
    }
  }
  for (const std::string definition : {"d0", "d1", "d2"}) {
    EXPECT_EQ(has_active_job_execution(std::as_const(store), definition),
              has_active_job_execution(store.torvane_job_executions, definition))
        << step << ": " << definition;
  }
}

TEST(JobExecutionLookup, AnswersWhatAWalkAnswersAfterEveryKindOfChange) {
  AppStore store;
  for (int i = 0; i < 4; ++i)
    append_to_store_list(store, execution("e" + std::to_string(i), "d" + std::to_string(i % 2),
                                          i % 2 ? "succeeded" : "queued"));
  expect_lookups_agree(store, "first appends");
  struct Step {
    const char* name;
    std::function<void(AppStore&)> change;
  };
  const std::vector<Step> steps = {
      {"an append", [](AppStore& s) { append_to_store_list(s, execution("e4", "d2", "running")); }},
      {"a change in place",
       [](AppStore& s) { store_element_to_change<TorvaneJobExecutionRecord>(s, 0).status = "succeeded"; }},
      {"an erase before the others", [](AppStore& s) { erase_from_store_list<TorvaneJobExecutionRecord>(s, 1); }},
      {"an id held twice", [](AppStore& s) { append_to_store_list(s, execution("e2", "d1", "queued")); }},
      {"a reorder through the plain accessor",
       [](AppStore& s) {
         auto& list = store_list<TorvaneJobExecutionRecord>(s);
         std::swap(list.front(), list.back());
       }},
      {"an append after it", [](AppStore& s) { append_to_store_list(s, execution("fresh", "d0", "retrying")); }},
      {"a replaced list",
       [](AppStore& s) {
         store_list<TorvaneJobExecutionRecord>(s) = {execution("e5", "d2", "queued"), execution("e0", "d1", "leased")};
       }},
      {"a copy of the store", [](AppStore& s) { s = AppStore(s); }},
  };
  for (const Step& step : steps) {
    step.change(store);
    expect_lookups_agree(store, step.name);
  }
}

// A named claim takes the first execution of that id that may run, also
// when the id is held twice and the first one may not.
TEST(JobExecutionLookup, ANamedClaimOfAnIdHeldTwiceTakesTheOneThatMayRun) {
  AppStore store;
  store.torvane_job_definitions.push_back(definition("d0"));
  append_to_store_list(store, execution("same", "d0", "succeeded"));
  append_to_store_list(store, execution("other", "d0", "succeeded"));
  append_to_store_list(store, execution("same", "d0", "queued"));
  auto claimed = claim_job_execution(store, 1000, std::string("same"), {});
  ASSERT_TRUE(claimed.ok()) << claimed.error();
  ASSERT_TRUE(claimed->has_value());
  EXPECT_EQ(store.torvane_job_executions[2].status, "leased");
  EXPECT_EQ(store.torvane_job_executions[0].status, "succeeded");
  // Held once: the named one is taken, the others stay.
  append_to_store_list(store, execution("alone", "d0", "queued"));
  store_element_to_change<TorvaneJobExecutionRecord>(store, 2).status = "succeeded";
  claimed = claim_job_execution(store, 1000, std::string("alone"), {});
  ASSERT_TRUE(claimed.ok() && claimed->has_value());
  EXPECT_EQ((*claimed)->execution_id, "alone");
  EXPECT_EQ(store.torvane_job_executions[3].status, "leased");
  claimed = claim_job_execution(store, 1000, std::string("missing"), {});
  ASSERT_TRUE(claimed.ok());
  EXPECT_FALSE(claimed->has_value());
}

}  // namespace
}  // namespace zarvo
