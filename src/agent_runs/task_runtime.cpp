// Runtime task creation, plan graph, entries, node stamps and the store steps
// of the task channels.
#include "agent_runs/task_runtime.h"

#include <algorithm>

#include "app_state/store_lists.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"

namespace zarvo {
namespace {

int64_t now_or_zero() { return std::max<int64_t>(now_millis(), 0); }

bool route_needs_agents(const IntentRoute& route) {
  const Json value = intent_route_value_or_empty(route);
  if (auto read = read_record_value<IntentRoute>(value))
    return read->requires_multi_agent || read->requires_long_running_task;
  auto flag = [&](std::string_view key) { return json_bool_member(value, key).value_or(false); };
  return flag("requiresMultiAgent") || flag("requiresLongRunningTask");
}

bool passes(const std::optional<std::string>& wanted, const std::optional<std::string>& have) {
  return !wanted || (have && *have == *wanted);
}

}  // namespace

RuntimeNode new_runtime_node(std::string id, std::string type, std::string title) {
  RuntimeNode node;
  node.id = std::move(id);
  node.type = std::move(type);
  node.status = "pending";
  node.title = std::move(title);
  return node;
}

Json intent_route_value_or_empty(const IntentRoute& route) { return record_to_value(route); }

RuntimeTask build_task_graph(std::string task_type, std::string status, std::string runtime_mode,
                             std::optional<std::string> owner_session_id, std::optional<std::string> goal,
                             const IntentRoute& route, Json metadata) {
  RuntimeTask task;
  task.id = make_id("task");
  task.graph.push_back(new_runtime_node("plan", "plan", "Plan"));
  task.graph.push_back(new_runtime_node("retrieve", "retrieve", "Retrieve"));
  if (route_needs_agents(route)) {
    task.graph.push_back(new_runtime_node("spawn_agents", "spawn_agents", "Spawn Agents"));
    task.graph.push_back(new_runtime_node("handoff", "handoff", "Handoff"));
    task.graph.push_back(new_runtime_node("review", "review", "Review"));
  }
  task.graph.push_back(new_runtime_node("execute_tools", "execute_tools", "Execute"));
  task.graph.push_back(new_runtime_node("save_artifact", "save_artifact", "Save Artifact"));
  // The goal is the task's own: its route and the route's checkpoint do not
  // repeat it (`request_intent_route` gives the route back with it).
  IntentRoute kept = route;
  if (goal && trim_text(kept.goal) == trim_text(*goal)) kept.goal.clear();
  task.checkpoints.push_back(new_task_checkpoint("route", "plan", kept.reasoning, intent_route_value_or_empty(kept)));
  task.task_type = std::move(task_type);
  task.status = std::move(status);
  task.runtime_mode = std::move(runtime_mode);
  task.owner_session_id = std::move(owner_session_id);
  task.goal = std::move(goal);
  task.metadata = std::move(metadata);
  task.intent = route.intent;
  task.role_id = route.recommended_role;
  task.current_node = "plan";
  task.route = std::move(kept);
  task.created_at = now_or_zero();
  task.updated_at = now_or_zero();
  return task;
}

RuntimeTask create_runtime_task(AppStore& store, std::string task_type, std::string status, std::string runtime_mode,
                                std::optional<std::string> owner_session_id, std::optional<std::string> goal,
                                const IntentRoute& route, Json metadata) {
  RuntimeTask task = build_task_graph(std::move(task_type), std::move(status), std::move(runtime_mode),
                                      std::move(owner_session_id), std::move(goal), route, std::move(metadata));
  auto or_null = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); };
  Json payload = {{"goal", or_null(task.goal)},
                  {"runtimeMode", task.runtime_mode},
                  {"intent", or_null(task.intent)},
                  {"roleId", or_null(task.role_id)},
                  {"route", task.route ? intent_route_value_or_empty(*task.route) : Json::object()}};
  store_list<RuntimeTrace>(store).push_back(
      new_task_event(task.id, "created", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::move(payload)));
  store_list<RuntimeTask>(store).push_back(task);
  return task;
}

void set_task_node_status(std::vector<RuntimeNode>& graph, const std::string& node_id, const std::string& status,
                          const std::optional<std::string>& summary, const std::optional<std::string>& error) {
  auto node = std::find_if(graph.begin(), graph.end(), [&](const RuntimeNode& n) { return n.id == node_id; });
  if (node == graph.end()) return;
  node->status = status;
  if (status == "running") {
    if (!node->started_at) node->started_at = now_or_zero();
  } else if (status == "completed" || status == "failed" || status == "skipped") {
    node->completed_at = now_or_zero();
  }
  if (summary) node->summary = summary;
  if (error) node->error = error;
}

std::vector<std::string> recommended_role_for_intent(const Json& route) {
  const std::string intent = json_non_empty_string(route, "intent").value_or("");
  if (intent == "automation" || intent == "long_running_task" || intent == "memory_maintenance")
    return {"planner", "ops-coordinator", "reviewer"};
  if (intent == "image_creation" || intent == "cover_generation")
    return {"planner", "researcher", "image-director", "reviewer"};
  if (intent == "advisor_persona" || intent == "manuscript_creation")
    return {"planner", "researcher", "copywriter", "reviewer"};
  if (intent == "knowledge_retrieval") return {"planner", "researcher", "reviewer"};
  return {json_non_empty_string(route, "recommendedRole").value_or("planner")};
}

RuntimeTrace new_task_event(std::string task_id, std::string event_type, std::optional<std::string> runtime_id,
                            std::optional<std::string> parent_runtime_id, std::optional<std::string> source_task_id,
                            std::optional<std::string> node_id, Json payload) {
  RuntimeTrace trace;
  trace.id = now_or_zero();
  trace.created_at = trace.id;
  trace.task_id = std::move(task_id);
  trace.event_type = std::move(event_type);
  trace.runtime_id = std::move(runtime_id);
  trace.parent_runtime_id = std::move(parent_runtime_id);
  trace.source_task_id = std::move(source_task_id);
  trace.node_id = std::move(node_id);
  trace.payload = std::move(payload);
  return trace;
}

RuntimeArtifact new_task_artifact(std::string type, std::string label, std::optional<std::string> path, Json metadata,
                                  Json payload) {
  RuntimeArtifact artifact;
  artifact.id = make_id("artifact");
  artifact.type = std::move(type);
  artifact.label = std::move(label);
  artifact.path = std::move(path);
  artifact.metadata = std::move(metadata);
  artifact.payload = std::move(payload);
  artifact.created_at = now_or_zero();
  return artifact;
}

RuntimeCheckpoint new_task_checkpoint(std::string type, std::string node_id, std::string summary, Json payload) {
  RuntimeCheckpoint checkpoint;
  checkpoint.id = make_id("task-checkpoint");
  checkpoint.type = std::move(type);
  checkpoint.node_id = std::move(node_id);
  checkpoint.summary = std::move(summary);
  checkpoint.payload = std::move(payload);
  checkpoint.created_at = now_or_zero();
  return checkpoint;
}

void mark_task_running(RuntimeTask& task, const std::string& summary) {
  task.status = "running";
  task.updated_at = now_or_zero();
  if (!task.started_at) task.started_at = now_or_zero();
  task.current_node = "plan";
  set_task_node_status(task.graph, "plan", "running", summary, std::nullopt);
}

bool is_final_task_status(std::string_view status) {
  return status == "failed" || status == "dead_lettered" || status == "completed" || status == "cancelled";
}

RuntimeTask* find_runtime_task(AppStore& store, const std::string& task_id) {
  auto& tasks = store_list<RuntimeTask>(store);
  auto it = std::find_if(tasks.begin(), tasks.end(), [&](const RuntimeTask& t) { return t.id == task_id; });
  return it == tasks.end() ? nullptr : &*it;
}

bool cancel_runtime_task(AppStore& store, const std::string& task_id) {
  RuntimeTask* task = find_runtime_task(store, task_id);
  if (!task) return false;
  if (is_final_task_status(task->status)) return true;
  task->status = "cancelled";
  task->updated_at = now_or_zero();
  task->completed_at = now_or_zero();
  return true;
}

Json runtime_task_value(const AppStore& store, const std::string& task_id) {
  for (const RuntimeTask& task : store_list<RuntimeTask>(store))
    if (task.id == task_id) return record_to_value(task);
  return nullptr;
}

Json collect_task_traces(const AppStore& store, const std::string& task_id, bool include_children,
                         std::optional<uint64_t> limit) {
  std::vector<std::string> ids{task_id};
  if (include_children)
    for (const RuntimeTask& task : store_list<RuntimeTask>(store))
      if (task.parent_task_id == task_id) ids.push_back(task.id);
  std::vector<const RuntimeTrace*> entries;
  for (const RuntimeTrace& trace : store_list<RuntimeTrace>(store))
    if (std::find(ids.begin(), ids.end(), trace.task_id) != ids.end()) entries.push_back(&trace);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const RuntimeTrace* a, const RuntimeTrace* b) { return a->created_at < b->created_at; });
  size_t first = 0;
  if (limit && *limit >= 1 && *limit < entries.size()) first = entries.size() - *limit;
  Json out = Json::array();
  for (size_t i = first; i < entries.size(); ++i) out.push_back(record_to_value(*entries[i]));
  return out;
}

std::optional<std::string> first_metadata_text(const Json& metadata, std::initializer_list<std::string_view> keys) {
  if (!metadata.is_object()) return std::nullopt;
  return first_payload_text(metadata, keys);
}

std::optional<std::string> task_metadata_product_id(const Json& metadata) {
  if (auto id = first_metadata_text(metadata, {"productId"})) return id;
  const Json* binding = find_member(metadata, "productBinding");
  return binding ? first_metadata_text(*binding, {"productId"}) : std::nullopt;
}

Json list_runtime_tasks(const AppStore& store, RuntimeTaskFilter filter) {
  if (!filter.space_id && filter.task_type == "product_generation") filter.space_id = store_active_space_id(store);
  std::vector<const RuntimeTask*> tasks;
  for (const RuntimeTask& task : store_list<RuntimeTask>(store)) tasks.push_back(&task);
  std::stable_sort(tasks.begin(), tasks.end(),
                   [](const RuntimeTask* a, const RuntimeTask* b) { return a->updated_at > b->updated_at; });
  Json out = Json::array();
  for (const RuntimeTask* task : tasks) {
    if (out.size() >= filter.limit) break;
    const Json& meta = task->metadata;
    if (!passes(filter.task_type, task->task_type) || !passes(filter.status, task->status) ||
        !passes(filter.runtime_mode, task->runtime_mode) || !passes(filter.owner_session_id, task->owner_session_id) ||
        !passes(filter.source_surface, first_metadata_text(meta, {"sourceSurface", "surface"})) ||
        !passes(filter.content_type, first_metadata_text(meta, {"contentType"})) ||
        !passes(filter.product_id, task_metadata_product_id(meta)) ||
        !passes(filter.space_id, first_metadata_text(meta, {"activeSpaceId", "spaceId"})))
      continue;
    out.push_back(record_to_value(*task));
  }
  return out;
}

}  // namespace zarvo
