// The store step that writes a resumed runtime task's outcome.
#include "agent_runs/orchestration_outcome.h"

#include <algorithm>

#include "app_state/store_lists.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "helpers/work_item.h"
#include "agent_runs/task_runtime.h"

namespace zarvo {
namespace {

std::string intent_word(const IntentRoute& route) { return is_blank(route.intent) ? "task" : route.intent; }

WorkItemRecord runtime_work_item(const RuntimeTask& task, std::string kind, std::string title, std::string summary,
                                 std::string description, Json metadata, int64_t priority) {
  WorkItemRecord item = new_work_item_record(std::move(kind), std::move(title), std::move(summary),
                                             std::move(description), std::move(metadata), priority);
  item.refs.task_ids.push_back(task.id);
  if (task.owner_session_id) item.refs.session_ids.push_back(*task.owner_session_id);
  return item;
}

Json owner_or_null(const RuntimeTask& task) {
  return task.owner_session_id ? Json(*task.owner_session_id) : Json(nullptr);
}

}  // namespace

void record_task_node_status(RuntimeTask& task, std::vector<NodeChange>& changes, const std::string& node_id,
                             const std::string& status, std::optional<std::string> summary,
                             std::optional<std::string> error) {
  set_task_node_status(task.graph, node_id, status, summary, error);
  changes.push_back({node_id, status, std::move(summary), std::move(error)});
}

void add_task_checkpoint(RuntimeTask& task, std::vector<CheckpointEvent>& events, RuntimeCheckpoint checkpoint) {
  events.push_back({checkpoint.type, checkpoint.summary, checkpoint.payload});
  task.checkpoints.push_back(std::move(checkpoint));
}

RecordedOutcome record_orchestration_outcome(AppStore& store, const std::string& task_id,
                                             const OrchestrationOutcome& outcome,
                                             const std::optional<RuntimeArtifact>& artifact) {
  RecordedOutcome out;
  RuntimeTask* found = find_runtime_task(store, task_id);
  if (!found) {
    out.reply = Json{{"success", false}, {"error", "任务不存在"}};
    return out;
  }
  RuntimeTask& task = *found;
  const IntentRoute& route = outcome.route;
  auto& changes = out.node_changes;
  auto& events = out.checkpoints;
  std::vector<WorkItemRecord> items;

  task.intent = route.intent;
  task.role_id = route.recommended_role;
  task.route = route;
  task.current_node = "execute_tools";
  record_task_node_status(task, changes, "plan", "completed",
                          is_blank(route.reasoning) ? std::string("route resolved") : route.reasoning);
  record_task_node_status(task, changes, "retrieve", "completed", "runtime context prepared");
  if (outcome.orchestration_output) {
    const Json& output = *outcome.orchestration_output;
    record_task_node_status(task, changes, "spawn_agents", "completed", "subagent orchestration completed");
    task.artifacts.push_back(
        new_task_artifact("subagent-orchestration", "Subagent Orchestration", std::nullopt, nullptr, output));
    add_task_checkpoint(task, events,
                        new_task_checkpoint("orchestration", "spawn_agents", "subagent orchestration completed",
                                            output));
  }
  const std::optional<std::string> plan_summary =
      outcome.repair_plan ? json_non_empty_string(*outcome.repair_plan, "summary") : std::nullopt;
  if (outcome.repair_plan) {
    const Json& plan = *outcome.repair_plan;
    record_task_node_status(task, changes, "review", "failed", "reviewer requested repair",
                            std::string(kReviewerRejected));
    task.artifacts.push_back(new_task_artifact("repair-plan", "Repair Plan", std::nullopt, nullptr, plan));
    add_task_checkpoint(task, events,
                        new_task_checkpoint("repair", "review", plan_summary.value_or("review repair plan generated"),
                                            plan));
  }
  if (outcome.repair_pass_output) {
    const Json& pass = *outcome.repair_pass_output;
    record_task_node_status(task, changes, "handoff", "completed", "repair pass completed");
    task.artifacts.push_back(new_task_artifact("repair-pass", "Repair Pass", std::nullopt, nullptr, pass));
    add_task_checkpoint(task, events, new_task_checkpoint("repair_pass", "handoff", "repair pass completed", pass));
  }
  if (artifact) {
    record_task_node_status(task, changes, "save_artifact", "completed", "artifact saved");
    task.artifacts.push_back(*artifact);
    Json artifact_value = record_to_value(*artifact);
    add_task_checkpoint(task, events,
                        new_task_checkpoint("save_artifact", "save_artifact", "artifact saved", artifact_value));
    Json metadata = {{"taskId", task_id},
                     {"sessionId", owner_or_null(task)},
                     {"intent", route.intent},
                     {"artifact", artifact_value}};
    items.push_back(runtime_work_item(task, "runtime-artifact", "Runtime Artifact · " + intent_word(route), route.goal,
                                      artifact->path.value_or(""), std::move(metadata), 2));
  }
  const bool blocked = outcome.repair_requested && outcome.repair_still_requested;
  if (!blocked) {
    task.status = "completed";
    task.last_error.reset();
    record_task_node_status(task, changes, "review", "completed", "reviewer approved execution");
    record_task_node_status(task, changes, "execute_tools", "completed", "execution completed");
  } else {
    task.status = "failed";
    task.last_error = std::string(kReviewerRejected);
    record_task_node_status(task, changes, "execute_tools", "failed", "execution blocked by reviewer",
                            std::string(kReviewerRejected));
    if (outcome.repair_plan) {
      Json metadata = {{"taskId", task_id},
                       {"sessionId", owner_or_null(task)},
                       {"intent", route.intent},
                       {"repair", *outcome.repair_plan}};
      items.push_back(runtime_work_item(task, "runtime-repair", "Runtime Repair · " + intent_word(route),
                                        plan_summary.value_or("reviewer repair required"), route.goal,
                                        std::move(metadata), 1));
    }
  }
  task.completed_at = std::max<int64_t>(now_millis(), 0);
  task.updated_at = std::max<int64_t>(now_millis(), 0);

  auto& work_items = store_list<WorkItemRecord>(store);
  for (auto& item : items) work_items.push_back(std::move(item));
  auto& traces = store_list<RuntimeTrace>(store);
  auto trace = [&](std::string type, Json payload) {
    traces.push_back(new_task_event(task_id, std::move(type), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                    std::move(payload)));
  };
  trace("resumed", Json{{"route", outcome.route_value}});
  if (outcome.orchestration_output) trace("subagent.completed", *outcome.orchestration_output);
  if (outcome.repair_plan) trace("repair.generated", *outcome.repair_plan);
  if (outcome.repair_pass_output) trace("repair.pass_completed", *outcome.repair_pass_output);
  trace(blocked ? "failed" : "completed", nullptr);

  out.reply = Json{{"success", !blocked},
                   {"taskId", task_id},
                   {"error", blocked ? Json(std::string(kReviewerRejected)) : Json(nullptr)}};
  return out;
}

}  // namespace zarvo
