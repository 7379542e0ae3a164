// The spawn's store steps and its aggregate: the parent's runtime id, the
// collaboration session found again by its source task, a failed child's
// records, and the entries' summaries from what the child tasks recorded.
#include "subagents/spawn_state.h"

#include <gtest/gtest.h>

#include <string>

#include "collab/collab_fixture.h"
#include "app_state/store_access.h"
#include "agent_runs/task_runtime.h"
#include "subagents/aggregation.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

struct SpawnState : ::testing::Test {
  test::CollabFixture fx;

  RuntimeTask& add_task(const std::string& id) {
    RuntimeTask task =
        build_task_graph("orchestration", "running", "chat", std::nullopt, std::nullopt, IntentRoute{}, Json::object());
    task.id = id;
    fx.store.runtime_tasks.push_back(task);
    return fx.store.runtime_tasks.back();
  }
  void add_session(const std::string& id, std::optional<Json> metadata) {
    ChatSessionRecord session;
    session.id = id;
    session.metadata = std::move(metadata);
    fx.store.chat_sessions.push_back(session);
  }
};

TEST_F(SpawnState, TheParentsRuntimeId) {
  add_task("task-a").runtime_id = "runtime-kept";
  EXPECT_EQ(ensure_task_runtime_id_in(fx.store, "task-a", std::nullopt), "runtime-kept");
  add_task("task-b");
  auto made = ensure_task_runtime_id_in(fx.store, "task-b", "session-x");
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(made->starts_with("runtime-"));
  EXPECT_EQ(ensure_task_runtime_id_in(fx.store, "task-b", std::nullopt), made);

  add_session("session-null", Json(nullptr));
  auto from_null = ensure_task_runtime_id_in(fx.store, "task-none", "session-null");
  ASSERT_TRUE(from_null.has_value());
  EXPECT_EQ(*fx.store.chat_sessions.back().metadata, (Json{{"runtimeId", *from_null}}));

  add_session("session-given", Json{{"runtimeId", " runtime-own "}, {"k", 1}});
  EXPECT_EQ(ensure_task_runtime_id_in(fx.store, "task-none", "session-given"), " runtime-own ");
  EXPECT_EQ((*fx.store.chat_sessions.back().metadata)["k"], 1);

  EXPECT_FALSE(ensure_task_runtime_id_in(fx.store, "task-none", std::nullopt).has_value());
  EXPECT_FALSE(ensure_task_runtime_id_in(fx.store, "task-none", "session-missing").has_value());
}

TEST_F(SpawnState, OneCollaborationSessionPerParentTask) {
  IntentRoute route;
  route.intent = "video";
  route.recommended_role = "planner";
  route.goal = std::string();
  for (int i = 0; i < 60; ++i) route.goal += "字";
  auto first = ensure_subagent_collab_session(fx.store, "task-p", "session-owner", "chat", route);
  ASSERT_TRUE(first.ok()) << first.error();
  const CollabSessionRecord& session = fx.store.collab_sessions.back();
  EXPECT_EQ(session.title, route.goal.substr(0, 48 * 3));
  EXPECT_EQ(session.source, kSubagentCollabSource);
  EXPECT_EQ(session.owner_session_id, "session-owner");
  EXPECT_EQ(session.metadata["sourceTaskId"], "task-p");
  EXPECT_EQ(session.metadata["recommendedRole"], "planner");
  EXPECT_TRUE(session.coordinator_member_id.has_value());
  const size_t members = fx.store.collab_members.size();

  auto second = ensure_subagent_collab_session(fx.store, "task-p", std::nullopt, "chat", route);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(fx.store.collab_sessions.size(), 1u);
  EXPECT_EQ(fx.store.collab_members.size(), members);

  auto other = ensure_subagent_collab_session(fx.store, "task-q", std::nullopt, "chat", route);
  ASSERT_TRUE(other.ok());
  EXPECT_NE(*other, *first);
  EXPECT_TRUE(fx.store.collab_sessions.back().owner_session_id == std::nullopt);
}

TEST_F(SpawnState, AFailedChildsRecords) {
  SubagentSpawnSpec spec;
  spec.role_id = "script_agent";
  spec.runtime_mode = "chat";
  spec.parent_task_id = "task-p";
  spec.collab_session_id = fx.session();
  IntentRoute route;
  route.goal = "写";
  SubagentChildIdentity member = build_subagent_child(fx.store, "task-p", std::nullopt, spec, route);
  ASSERT_TRUE(member.collab_task_id.has_value());
  record_subagent_failure_in(fx.store, member, "subagent child timed out after 600 s", spec);

  const RuntimeTask* task = nullptr;
  for (const auto& t : fx.store.runtime_tasks)
    if (t.id == member.child_task_id) task = &t;
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->status, "failed");
  EXPECT_EQ(task->last_error, "subagent child timed out after 600 s");
  EXPECT_EQ(task->aggregation_status, "failed");
  EXPECT_TRUE(task->completed_at.has_value());
  const RuntimeTrace& trace = fx.store.runtime_task_traces.back();
  EXPECT_EQ(trace.event_type, "failed");
  EXPECT_EQ(trace.node_id, "review");
  EXPECT_EQ(trace.payload["error"], "subagent child timed out after 600 s");
  const CollabProgressReportRecord& report = fx.store.collab_progress_reports.back();
  EXPECT_EQ(report.status, "failed");
  EXPECT_EQ(report.report_type, "failure");
  EXPECT_EQ(report.blockers, std::vector<std::string>{kSubagentFailureBlocker});
  EXPECT_EQ(fx.store.collab_tasks.back().status, "failed");

  // Without a member: the task and trace only; a missing task still traces.
  SubagentChildIdentity lone{"task-missing", "session-x", "runtime-x", "planner", std::nullopt, std::nullopt};
  const size_t reports = fx.store.collab_progress_reports.size();
  record_subagent_failure_in(fx.store, lone, "boom", spec);
  EXPECT_EQ(fx.store.runtime_task_traces.back().task_id, "task-missing");
  EXPECT_EQ(fx.store.collab_progress_reports.size(), reports);
}

SubagentOutput output_of(const std::string& role, const std::string& summary, const std::string& status,
                         std::optional<std::string> task = std::nullopt) {
  SubagentOutput out;
  out.role_id = role;
  out.summary = summary;
  out.status = status;
  out.child_task_id = std::move(task);
  return out;
}

TEST_F(SpawnState, AggregateSummariesFromTheChildTasks) {
  RuntimeTask& a = add_task("task-a");
  a.checkpoints.push_back(new_task_checkpoint("subagent.output", "review", "A", Json::object()));
  RuntimeTask& b = add_task("task-b");
  b.checkpoints.push_back(new_task_checkpoint("subagent.output", "review", "older", Json::object()));
  b.checkpoints.push_back(new_task_checkpoint("subagent.output", "review", "", Json::object()));
  b.artifacts.push_back(
      new_task_artifact("subagent-output", "l", std::nullopt, Json::object(), Json{{"summary", " from artifact "}}));
  RuntimeTask& c = add_task("task-c");
  c.checkpoints.push_back(new_task_checkpoint("subagent.output", "review", "", Json::object()));
  c.artifacts.push_back(new_task_artifact("subagent-output", "l", std::nullopt, Json::object(), nullptr));

  Json aggregate = build_subagent_aggregate(fx.store, {output_of("r1", "B", "completed", "task-a"),
                                                       output_of("r2", "own", "completed", "task-b"),
                                                       output_of("r3", "own", "completed", "task-c"),
                                                       output_of("r4", "error", "failed", "task-none"),
                                                       output_of("r5", "plain", "completed")});
  EXPECT_EQ(aggregate["promptSection"], kSubagentPromptSection);
  EXPECT_EQ(aggregate["runtimeMode"], kSubagentRuntimeMode);
  const Json& outputs = aggregate["outputs"];
  ASSERT_EQ(outputs.size(), 5u);
  EXPECT_EQ(outputs[0]["summary"], "A");
  EXPECT_EQ(outputs[1]["summary"], "from artifact");
  EXPECT_EQ(outputs[2]["summary"], "own");
  EXPECT_EQ(outputs[3]["summary"], "error");
  EXPECT_EQ(outputs[4]["summary"], "plain");
  EXPECT_TRUE(outputs[4]["childTaskId"].is_null());
  EXPECT_TRUE(outputs[4]["artifact"].is_null());
  EXPECT_EQ(outputs[0].size(), 11u);
  EXPECT_EQ(aggregation_status_of(aggregate), "failed");
  EXPECT_EQ(aggregation_status_of(build_subagent_aggregate(fx.store, {})), "completed");
  EXPECT_EQ(build_subagent_aggregate(fx.store, {})["outputs"], Json::array());
}

TEST(SpawnStateSteps, ThroughTheStoreLock) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  IntentRoute route;
  route.goal = "目标";
  auto setup = setup_subagent_collab_session(*state, "task-p", std::nullopt, "chat", route);
  ASSERT_TRUE(setup.ok()) << setup.error();
  ASSERT_TRUE(setup->session.has_value());
  EXPECT_EQ(setup->session->id, setup->collab_session_id);
  auto none = set_parent_aggregation_status(*state, "task-none", Json{{"outputs", Json::array()}});
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  ASSERT_TRUE(change_store(*state, [](AppStore& store) {
                RuntimeTask task;
                task.id = "task-p";
                task.updated_at = 5;
                store.runtime_tasks.push_back(task);
                return true;
              }).ok());
  auto parent = set_parent_aggregation_status(
      *state, "task-p", Json{{"outputs", Json::array({Json{{"status", "completed"}}, Json{{"status", "failed"}}})}});
  ASSERT_TRUE(parent.ok() && parent->has_value());
  EXPECT_EQ((*parent)->aggregation_status, "failed");
  EXPECT_EQ((*parent)->updated_at, 5);
  auto runtime = ensure_task_runtime_id(*state, "task-none", std::nullopt);
  ASSERT_TRUE(runtime.ok());
  EXPECT_FALSE(runtime->has_value());
  auto aggregate = aggregate_subagent_outputs(*state, {output_of("r", "s", "completed")});
  ASSERT_TRUE(aggregate.ok());
  EXPECT_EQ((*aggregate)["outputs"].size(), 1u);
}

}  // namespace
}  // namespace zarvo
