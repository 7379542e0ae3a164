// Aggregating a spawn's child outputs.
#include "subagents/aggregation.h"

#include <utility>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "json/json_optional.h"

namespace zarvo {

std::optional<std::string> latest_subagent_output_summary(const AppStore& store, const std::string& child_task_id) {
  for (const RuntimeTask& task : store.runtime_tasks) {
    if (task.id != child_task_id) continue;
    for (auto it = task.checkpoints.rbegin(); it != task.checkpoints.rend(); ++it) {
      if (it->type != "subagent.output") continue;
      // A checkpoint read without a summary holds the empty text.
      if (!it->summary.empty()) return it->summary;
      break;
    }
    for (auto it = task.artifacts.rbegin(); it != task.artifacts.rend(); ++it) {
      if (it->type != "subagent-output") continue;
      if (it->payload.is_null()) return std::nullopt;
      return json_non_empty_string(it->payload, "summary");
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::vector<Json> subagent_output_entries(const AppStore& store, const std::vector<SubagentOutput>& outputs) {
  std::vector<Json> entries;
  entries.reserve(outputs.size());
  for (const SubagentOutput& output : outputs) {
    std::optional<std::string> recorded;
    if (output.child_task_id) recorded = latest_subagent_output_summary(store, *output.child_task_id);
    entries.push_back(Json{{"roleId", output.role_id},
                           {"summary", recorded.value_or(output.summary)},
                           {"artifact", text_or_null(output.artifact)},
                           {"handoff", text_or_null(output.handoff)},
                           {"risks", Json(output.risks)},
                           {"issues", Json(output.issues)},
                           {"learningCandidates", Json(output.learning_candidates)},
                           {"approved", output.approved},
                           {"childTaskId", text_or_null(output.child_task_id)},
                           {"childSessionId", text_or_null(output.child_session_id)},
                           {"status", output.status}});
  }
  return entries;
}

Json build_subagent_aggregate(const AppStore& store, const std::vector<SubagentOutput>& outputs) {
  return Json{{"outputs", Json(subagent_output_entries(store, outputs))},
              {"promptSection", kSubagentPromptSection},
              {"runtimeMode", kSubagentRuntimeMode}};
}

Result<Json> aggregate_subagent_outputs(const AppState& state, const std::vector<SubagentOutput>& outputs) {
  return with_store(state, [&](const AppStore& store) { return build_subagent_aggregate(store, outputs); });
}

std::string aggregation_status_of(const Json& aggregate) {
  const Json* outputs = find_member(aggregate, "outputs");
  if (outputs && outputs->is_array())
    for (const Json& entry : *outputs)
      if (const Json* status = find_member(entry, "status");
          status && status->is_string() && status->get<std::string>() == "failed")
        return "failed";
  return "completed";
}

Result<std::optional<RuntimeTask>> set_parent_aggregation_status(AppState& state, const std::string& parent_task_id,
                                                                 const Json& aggregate) {
  const std::string status = aggregation_status_of(aggregate);
  return change_store(state, [&](AppStore& store) -> std::optional<RuntimeTask> {
    for (RuntimeTask& task : store.runtime_tasks) {
      if (task.id != parent_task_id) continue;
      task.aggregation_status = status;
      return task;
    }
    return std::nullopt;
  });
}

}  // namespace zarvo
