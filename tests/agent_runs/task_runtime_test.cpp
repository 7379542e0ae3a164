// Runtime tasks in the store: creation and plan graph, node stamps, listing
// filters, traces, cancel, patch and the metadata rules.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "agent_runs/task_patch.h"
#include "agent_runs/task_runtime.h"

namespace zarvo {
namespace {

std::vector<std::string> node_ids(const RuntimeTask& task) {
  std::vector<std::string> ids;
  for (const auto& node : task.graph) ids.push_back(node.id);
  return ids;
}

RuntimeTask stored_task(AppStore& store, std::string id, std::string type, int64_t updated_at,
                        Json metadata = nullptr) {
  RuntimeTask task;
  task.id = std::move(id);
  task.task_type = std::move(type);
  task.status = "pending";
  task.updated_at = updated_at;
  task.metadata = std::move(metadata);
  store.runtime_tasks.push_back(task);
  return task;
}

TEST(BuildTaskGraph, FourOrSevenNodesAndTheRouteCheckpoint) {
  IntentRoute plain;
  plain.reasoning = "  why ";
  RuntimeTask four = build_task_graph("manual", "pending", "default", std::nullopt, std::nullopt, plain, nullptr);
  EXPECT_EQ(node_ids(four), (std::vector<std::string>{"plan", "retrieve", "execute_tools", "save_artifact"}));
  EXPECT_EQ(four.graph[3].title, "Save Artifact");
  EXPECT_EQ(four.graph[0].status, "pending");
  EXPECT_EQ(four.intent, "");
  EXPECT_EQ(four.role_id, "");
  EXPECT_FALSE(four.goal.has_value());
  EXPECT_EQ(four.current_node, "plan");
  ASSERT_EQ(four.checkpoints.size(), 1u);
  EXPECT_EQ(four.checkpoints[0].type, "route");
  EXPECT_EQ(four.checkpoints[0].summary, "  why ");
  EXPECT_TRUE(four.id.starts_with("task-"));
  for (bool multi : {true, false}) {
    IntentRoute route;
    (multi ? route.requires_multi_agent : route.requires_long_running_task) = true;
    RuntimeTask seven = build_task_graph("manual", "pending", "default", std::nullopt, std::nullopt, route, nullptr);
    EXPECT_EQ(node_ids(seven), (std::vector<std::string>{"plan", "retrieve", "spawn_agents", "handoff", "review",
                                                         "execute_tools", "save_artifact"}));
  }
}

TEST(CreateRuntimeTask, TraceFirstThenTaskAndDistinctIds) {
  AppStore store;
  IntentRoute route;
  route.intent = "discussion";
  route.goal = "route goal";
  RuntimeTask a = create_runtime_task(store, "manual", "pending", "default", std::string("s-1"), std::nullopt, route,
                                      Json::object());
  RuntimeTask b =
      create_runtime_task(store, "manual", "pending", "default", std::nullopt, std::string("g"), route, nullptr);
  EXPECT_NE(a.id, b.id);
  ASSERT_EQ(store.runtime_tasks.size(), 2u);
  ASSERT_EQ(store.runtime_task_traces.size(), 2u);
  const RuntimeTrace& created = store.runtime_task_traces[0];
  EXPECT_EQ(created.event_type, "created");
  EXPECT_EQ(created.task_id, a.id);
  EXPECT_FALSE(created.node_id.has_value());
  EXPECT_EQ(created.payload["goal"], nullptr);
  EXPECT_EQ(created.payload["intent"], "discussion");
  EXPECT_EQ(created.payload["route"], a.checkpoints[0].payload);
}

TEST(SetTaskNodeStatus, Stamps) {
  std::vector<RuntimeNode> graph{new_runtime_node("plan", "plan", "Plan")};
  set_task_node_status(graph, "plan", "running", std::nullopt, std::nullopt);
  ASSERT_TRUE(graph[0].started_at);
  graph[0].started_at = 5;
  set_task_node_status(graph, "plan", "running", std::nullopt, std::nullopt);
  EXPECT_EQ(graph[0].started_at, 5);
  set_task_node_status(graph, "plan", "failed", std::nullopt, std::string("boom"));
  graph[0].completed_at = 1;
  set_task_node_status(graph, "plan", "completed", std::string("done"), std::nullopt);
  EXPECT_GT(*graph[0].completed_at, 1);
  EXPECT_EQ(graph[0].error, "boom");
  EXPECT_EQ(graph[0].summary, "done");
  set_task_node_status(graph, "nope", "completed", std::nullopt, std::nullopt);
  EXPECT_EQ(graph.size(), 1u);
}

TEST(RecommendedRoleForIntent, TrimmedExactIntent) {
  EXPECT_EQ(recommended_role_for_intent(Json{{"intent", " manuscript_creation "}}).at(2), "copywriter");
  EXPECT_EQ(recommended_role_for_intent(Json{{"intent", "MANUSCRIPT_CREATION"}}), std::vector<std::string>{"planner"});
  EXPECT_EQ(recommended_role_for_intent(Json::object()), std::vector<std::string>{"planner"});
}

TEST(ListRuntimeTasks, FiltersAndOrder) {
  AppStore store;
  store.active_space_id = "space-a";
  stored_task(store, "t1", "product_generation", 10, Json{{"activeSpaceId", "space-a"}});
  stored_task(store, "t2", "product_generation", 30, Json{{"spaceId", "space-b"}});
  stored_task(store, "t3", "manual", 20, Json{{"productBinding", {{"productId", "p1"}}}, {"surface", " chat "}});
  store.runtime_tasks[2].owner_session_id = "s-1";
  auto ids = [&](RuntimeTaskFilter filter) {
    std::vector<std::string> out;
    for (const auto& task : list_runtime_tasks(store, filter)) out.push_back(task["id"]);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(ids({}), (V{"t2", "t3", "t1"}));
  EXPECT_EQ(ids({.task_type = "product_generation"}), V{"t1"});
  EXPECT_EQ(ids({.task_type = "product_generation", .space_id = "space-b"}), V{"t2"});
  EXPECT_EQ(ids({.owner_session_id = "s-1"}), V{"t3"});
  EXPECT_EQ(ids({.source_surface = "chat"}), V{"t3"});
  EXPECT_EQ(ids({.product_id = "p1"}), V{"t3"});
  EXPECT_EQ(ids({.limit = 1}), V{"t2"});
}

TEST(CollectTaskTraces, ChildrenMergedByTimeAndTheNewestKept) {
  AppStore store;
  stored_task(store, "parent", "manual", 0);
  stored_task(store, "child", "manual", 0);
  stored_task(store, "grandchild", "manual", 0);
  store.runtime_tasks[1].parent_task_id = "parent";
  store.runtime_tasks[2].parent_task_id = "child";
  auto add = [&](std::string task, int64_t at) {
    RuntimeTrace trace;
    trace.id = at;
    trace.created_at = at;
    trace.task_id = std::move(task);
    store.runtime_task_traces.push_back(trace);
  };
  add("parent", 30);
  add("child", 10);
  add("grandchild", 5);
  add("parent", 20);
  auto times = [&](bool children, std::optional<uint64_t> limit) {
    std::vector<int64_t> out;
    for (const auto& t : collect_task_traces(store, "parent", children, limit)) out.push_back(t["createdAt"]);
    return out;
  };
  EXPECT_EQ(times(false, std::nullopt), (std::vector<int64_t>{20, 30}));
  EXPECT_EQ(times(true, std::nullopt), (std::vector<int64_t>{10, 20, 30}));
  EXPECT_EQ(times(true, 2), (std::vector<int64_t>{20, 30}));
  EXPECT_EQ(times(true, 0), (std::vector<int64_t>{10, 20, 30}));
  EXPECT_TRUE(collect_task_traces(store, "unknown", true, std::nullopt).empty());
}

TEST(CancelRuntimeTask, FinalTasksStayAsTheyAre) {
  AppStore store;
  stored_task(store, "done", "manual", 0).status = "completed";
  store.runtime_tasks[0].status = "completed";
  stored_task(store, "open", "manual", 0);
  EXPECT_FALSE(cancel_runtime_task(store, "none"));
  EXPECT_TRUE(cancel_runtime_task(store, "done"));
  EXPECT_EQ(store.runtime_tasks[0].status, "completed");
  EXPECT_FALSE(store.runtime_tasks[0].completed_at.has_value());
  EXPECT_TRUE(cancel_runtime_task(store, "open"));
  EXPECT_EQ(store.runtime_tasks[1].status, "cancelled");
  EXPECT_TRUE(store.runtime_tasks[1].completed_at.has_value());
}

TEST(MarkTaskRunning, PlanNodeRunsAndStartedAtStays) {
  RuntimeTask task =
      build_task_graph("manual", "completed", "default", std::nullopt, std::nullopt, IntentRoute{}, nullptr);
  task.started_at = 7;
  task.current_node = "execute_tools";
  mark_task_running(task, std::string(kResumedPlanSummary));
  EXPECT_EQ(task.status, "running");
  EXPECT_EQ(task.started_at, 7);
  EXPECT_EQ(task.current_node, "plan");
  EXPECT_EQ(task.graph[0].status, "running");
  EXPECT_EQ(task.graph[0].summary, "route and execution plan resumed");
}

TEST(MetadataPatch, MergeSummaryAndEventType) {
  Json target = {{"a", 0}, {"b", 2}};
  merge_metadata_patch(target, Json{{"a", 1}, {"c", nullptr}});
  EXPECT_EQ(target, (Json{{"a", 1}, {"b", 2}, {"c", nullptr}}));
  merge_metadata_patch(target, "text");
  EXPECT_EQ(target, "text");
  merge_metadata_patch(target, Json{{"x", {{"deep", 1}}}});
  EXPECT_EQ(target, (Json{{"x", {{"deep", 1}}}}));

  Json summary = summarize_metadata_patch(
      Json{{"title", "t"}, {"surface", "s"}, {"assets", {1, 2, 3}}, {"errorText", nullptr}, {"other", 1}});
  EXPECT_EQ(summary, (Json{{"title", "t"}, {"assetCount", 3}, {"errorText", nullptr}}));
  EXPECT_EQ(summarize_metadata_patch(Json::array()), Json::object());

  using O = std::optional<std::string>;
  const std::tuple<const char*, O, O, O, const char*> cases[] = {
      {"product_generation", O{}, O{"render"}, O{}, "product_generation.phase.render"},
      {"product_generation", O{"completed"}, O{}, O{}, "product_generation.status.completed"},
      {"product_generation", O{"running"}, O{}, O{}, "product_generation.updated"},
      {"product_generation", O{"completed"}, O{"render"}, O{"custom"}, "custom"},
      {"manual", O{"completed"}, O{"render"}, O{}, "patched"},
  };
  for (const auto& [type, status, phase, event, expected] : cases)
    EXPECT_EQ(runtime_task_patch_event_type(type, status, phase, event), expected);
}

TEST(PatchRuntimeTask, FieldsStampsAndOneTrace) {
  AppStore store;
  stored_task(store, "t", "manual", 0, Json{{"a", 0}, {"b", 2}});
  store.runtime_tasks[0].owner_session_id = "s-1";
  store.runtime_tasks[0].last_error = "old";
  store.runtime_tasks[0].completed_at = 3;

  TaskPatch phase_only = task_patch_from_payload(Json{{"taskId", " t "}, {"metadataPatch", {{"phase", " draft "}}}});
  auto patched = patch_runtime_task(store, phase_only);
  ASSERT_FALSE(patched.missing);
  EXPECT_EQ(patched.task["metadata"], (Json{{"a", 0}, {"b", 2}, {"phase", " draft "}}));
  EXPECT_EQ(patched.task["ownerSessionId"], "s-1");
  EXPECT_EQ(patched.task["lastError"], "old");
  ASSERT_EQ(store.runtime_task_traces.size(), 1u);
  const Json& payload = store.runtime_task_traces[0].payload;
  EXPECT_EQ(store.runtime_task_traces[0].event_type, "patched");
  EXPECT_EQ(payload["phase"], "draft");
  EXPECT_EQ(payload["status"], nullptr);
  EXPECT_EQ(payload["hasMetadataPatch"], true);
  EXPECT_EQ(payload["metadataPatchKeys"], Json::array({"phase"}));
  EXPECT_EQ(payload["metadataPatch"], (Json{{"phase", " draft "}}));
  EXPECT_EQ(payload.size(), 11u);

  auto completed = patch_runtime_task(
      store, task_patch_from_payload(
                 Json{{"taskId", "t"}, {"status", "completed"}, {"ownerSessionId", nullptr}, {"lastError", 5}}));
  EXPECT_EQ(completed.task["completedAt"], 3);
  EXPECT_EQ(completed.task["ownerSessionId"], nullptr);
  EXPECT_EQ(completed.task["lastError"], nullptr);
  auto running =
      patch_runtime_task(store,
                         task_patch_from_payload(Json{{"taskId", "t"}, {"status", "running"}, {"metadata", "whole"}}));
  EXPECT_EQ(running.task["completedAt"], nullptr);
  EXPECT_NE(running.task["startedAt"], nullptr);
  EXPECT_EQ(running.task["metadata"], "whole");

  auto missing = patch_runtime_task(store, task_patch_from_payload(Json{{"taskId", "none"}}));
  EXPECT_TRUE(missing.missing);
  EXPECT_EQ(missing.task, nullptr);
  EXPECT_EQ(store.runtime_task_traces.size(), 3u);
  EXPECT_EQ(task_patch_from_payload(Json{{"taskId", "  "}}).task_id, "");
}

}  // namespace
}  // namespace zarvo
