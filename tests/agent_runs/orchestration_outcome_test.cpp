// Recording a resumed task's outcome: node changes in order, artifacts,
// checkpoints, status, work items and traces.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "agent_runs/orchestration_outcome.h"
#include "agent_runs/task_runtime.h"

namespace zarvo {
namespace {

std::string add_task(AppStore& store, bool multi_agent) {
  IntentRoute route;
  route.requires_multi_agent = multi_agent;
  RuntimeTask task = create_runtime_task(store, "manual", "pending", "default", std::string("s-1"), std::string("goal"),
                                         route, nullptr);
  store.runtime_task_traces.clear();
  return task.id;
}

std::vector<std::string> changes_of(const RecordedOutcome& recorded) {
  std::vector<std::string> out;
  for (const auto& c : recorded.node_changes) out.push_back(c.node_id + ":" + c.status);
  return out;
}

std::vector<std::string> trace_types(const AppStore& store) {
  std::vector<std::string> out;
  for (const auto& t : store.runtime_task_traces) out.push_back(t.event_type);
  return out;
}

TEST(RecordOrchestrationOutcome, BareRunCompletes) {
  AppStore store;
  const std::string id = add_task(store, false);
  OrchestrationOutcome outcome;
  outcome.route.reasoning = "   ";
  outcome.route_value = Json::object();
  RecordedOutcome recorded = record_orchestration_outcome(store, id, outcome, std::nullopt);
  EXPECT_EQ(changes_of(recorded), (std::vector<std::string>{"plan:completed", "retrieve:completed", "review:completed",
                                                            "execute_tools:completed"}));
  EXPECT_EQ(recorded.node_changes[0].summary, "route resolved");
  EXPECT_TRUE(recorded.checkpoints.empty());
  EXPECT_EQ(trace_types(store), (std::vector<std::string>{"resumed", "completed"}));
  EXPECT_TRUE(store.work_items.empty());
  EXPECT_EQ(recorded.reply, (Json{{"success", true}, {"taskId", id}, {"error", nullptr}}));
  const RuntimeTask& task = store.runtime_tasks[0];
  EXPECT_EQ(task.status, "completed");
  EXPECT_EQ(task.current_node, "execute_tools");
  EXPECT_TRUE(task.completed_at.has_value());
  EXPECT_EQ(task.graph.size(), 4u);
}

TEST(RecordOrchestrationOutcome, FullApprovedRunInOrder) {
  AppStore store;
  const std::string id = add_task(store, true);
  OrchestrationOutcome outcome;
  outcome.route.intent = "automation";
  outcome.route.goal = "tidy";
  outcome.route.reasoning = " keep ";
  outcome.route_value = Json{{"intent", "automation"}};
  outcome.orchestration_output = Json{{"outputs", Json::array()}};
  outcome.repair_plan = Json{{"summary", " fix it "}};
  outcome.repair_pass_output = Json{{"outputs", Json::array()}, {"pass", 2}};
  outcome.repair_requested = true;
  RuntimeArtifact artifact = new_task_artifact("saved-artifact", "Saved Artifact", std::string("/w/a.md"),
                                               Json{{"intent", "automation"}}, nullptr);
  RecordedOutcome recorded = record_orchestration_outcome(store, id, outcome, artifact);
  EXPECT_EQ(changes_of(recorded),
            (std::vector<std::string>{"plan:completed", "retrieve:completed", "spawn_agents:completed", "review:failed",
                                      "handoff:completed", "save_artifact:completed", "review:completed",
                                      "execute_tools:completed"}));
  EXPECT_EQ(recorded.node_changes[0].summary, " keep ");
  std::vector<std::string> kinds;
  for (const auto& c : recorded.checkpoints) kinds.push_back(c.type + ":" + c.summary);
  EXPECT_EQ(kinds, (std::vector<std::string>{"orchestration:subagent orchestration completed", "repair:fix it",
                                             "repair_pass:repair pass completed", "save_artifact:artifact saved"}));
  const RuntimeTask& task = store.runtime_tasks[0];
  ASSERT_EQ(task.artifacts.size(), 4u);
  EXPECT_EQ(task.artifacts[3].path, "/w/a.md");
  EXPECT_EQ(task.checkpoints.size(), 5u);
  const RuntimeNode& review = task.graph[4];
  EXPECT_EQ(review.status, "completed");
  EXPECT_EQ(review.summary, "reviewer approved execution");
  EXPECT_EQ(review.error, "reviewer rejected execution");
  EXPECT_EQ(trace_types(store), (std::vector<std::string>{"resumed", "subagent.completed", "repair.generated",
                                                          "repair.pass_completed", "completed"}));
  ASSERT_EQ(store.work_items.size(), 1u);
  const WorkItemRecord& item = store.work_items[0];
  EXPECT_EQ(item.type, "runtime-artifact");
  EXPECT_EQ(item.title, "Runtime Artifact · automation");
  EXPECT_EQ(item.priority, 2);
  EXPECT_EQ(item.description, "/w/a.md");
  EXPECT_EQ(item.refs.task_ids, std::vector<std::string>{id});
  EXPECT_EQ(item.refs.session_ids, std::vector<std::string>{"s-1"});
  EXPECT_EQ((*item.metadata)["artifact"]["path"], "/w/a.md");
}

TEST(RecordOrchestrationOutcome, BlockedRunFailsWithARepairItem) {
  AppStore store;
  const std::string id = add_task(store, false);
  OrchestrationOutcome outcome;
  outcome.route.intent = "  ";
  outcome.route_value = Json::object();
  outcome.repair_plan = Json{{"summary", " "}};
  outcome.repair_pass_output = Json::object();
  outcome.repair_requested = outcome.repair_still_requested = true;
  RecordedOutcome recorded = record_orchestration_outcome(store, id, outcome, std::nullopt);
  EXPECT_EQ(recorded.reply, (Json{{"success", false}, {"taskId", id}, {"error", "reviewer rejected execution"}}));
  EXPECT_EQ(recorded.node_changes.back(),
            (NodeChange{"execute_tools", "failed", "execution blocked by reviewer", "reviewer rejected execution"}));
  EXPECT_EQ(recorded.checkpoints[0].summary, "review repair plan generated");
  const RuntimeTask& task = store.runtime_tasks[0];
  EXPECT_EQ(task.status, "failed");
  EXPECT_EQ(task.last_error, "reviewer rejected execution");
  ASSERT_EQ(store.work_items.size(), 1u);
  EXPECT_EQ(store.work_items[0].type, "runtime-repair");
  EXPECT_EQ(store.work_items[0].title, "Runtime Repair · task");
  EXPECT_EQ(store.work_items[0].summary, "reviewer repair required");
  EXPECT_EQ(store.work_items[0].priority, 1);
  EXPECT_EQ(trace_types(store),
            (std::vector<std::string>{"resumed", "repair.generated", "repair.pass_completed", "failed"}));
}

TEST(RecordOrchestrationOutcome, UnknownTaskWritesNothing) {
  AppStore store;
  RecordedOutcome recorded = record_orchestration_outcome(store, "none", OrchestrationOutcome{}, std::nullopt);
  EXPECT_EQ(recorded.reply, (Json{{"success", false}, {"error", "任务不存在"}}));
  EXPECT_TRUE(recorded.node_changes.empty());
  EXPECT_TRUE(store.runtime_task_traces.empty());
}

}  // namespace
}  // namespace zarvo
