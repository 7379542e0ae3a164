#include "commands/torvane_task_control/task_preview.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commands/torvane_task_control/task_intent.h"
#include "events/runtime_events.h"
#include "helpers/time_ids.h"
#include "records/torvane_records.h"
#include "scheduler/task_policy.h"

namespace zarvo {

namespace {

Json preview_answer(const TaskPreviewResult& preview) {
  return Json{{"success", true},
              {"decision", preview.decision},
              {"policyDecision", task_policy_decision_kind_to_value(preview.policy_decision)},
              {"previewToken", preview.preview_token},
              {"previewRunAt", preview.preview_run_at},
              {"policyWarnings", preview.policy_warnings},
              {"rejectionReasons", preview.rejection_reasons},
              {"conflictTasks", conflict_tasks_value(preview.conflict_tasks)},
              {"requiresConfirmation", true},
              {"definitionFingerprint", preview.definition_fingerprint},
              {"policySignature", preview.policy_signature},
              {"normalized", normalized_task_spec_to_value(preview.normalized)}};
}

}  // namespace

Result<Json> preview_torvane_task(AppState& state, const Json& payload) {
  auto intent = parse_task_intent(payload);
  if (!intent.ok()) return std::move(intent).take_error();
  auto evaluated = with_store(state, [&](const AppStore& store) {
    int64_t now = std::max<int64_t>(now_millis(), 0);
    return evaluate_task_policy(store_list<TorvaneJobDefinitionRecord>(store), *intent, now);
  });
  if (!evaluated.ok()) return std::move(evaluated).take_error();
  if (!evaluated->ok()) return std::move(*evaluated).take_error();
  const TaskPreviewResult& preview = **evaluated;
  Json answer = preview_answer(preview);
  emit_runtime_checkpoint(state, std::nullopt, std::nullopt, "task.previewed", "Task preview evaluated",
                          Json{{"name", intent->name},
                               {"ownerScope", intent->owner_scope},
                               {"actionType", intent->action_type},
                               {"decision", answer["decision"]},
                               {"previewRunAt", answer["previewRunAt"]},
                               {"policyDecision", answer["policyDecision"]}});
  return answer;
}

Json conflict_tasks_value(const std::vector<TaskConflictSummary>& conflicts) {
  Json list = Json::array();
  for (const TaskConflictSummary& conflict : conflicts) list.push_back(task_conflict_summary_to_value(conflict));
  return list;
}

Json conflict_task_evidence_refs(const std::vector<TaskConflictSummary>& conflicts) {
  Json refs = Json::array();
  for (const TaskConflictSummary& conflict : conflicts) {
    refs.push_back(Json{{"kind", "conflict_task"},
                        {"definitionId", conflict.definition_id},
                        {"title", conflict.title},
                        {"lifecycleState", conflict.lifecycle_state}});
  }
  return refs;
}

}  // namespace zarvo
