#include "commands/torvane_task_control/task_drafts.h"

#include <algorithm>
#include <utility>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commands/torvane_task_control/task_intent.h"
#include "commands/torvane_task_control/task_preview.h"
#include "events/runtime_events.h"
#include "helpers/time_texts.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "collab/collab_dockets.h"
#include "scheduler/runner_status_event.h"
#include "scheduler/task_policy.h"
#include "records/torvane_records.h"

namespace zarvo {

namespace {

constexpr const char* kContractVersion = "task-contract/v1";

int64_t clock_ms() { return std::max<int64_t>(now_millis(), 0); }

bool moves_with_the_clock(const TaskPreviewResult& preview) {
  return preview.normalized.mode == "interval" || preview.normalized.kind == "long_cycle";
}

// The fresh evaluation whose token the caller's matches, or the refusal.
Result<TaskPreviewResult> evaluate_for_token(const BoxedList<TorvaneJobDefinitionRecord>& definitions,
                                             const TaskIntentSchema& intent, const std::string& token,
                                             const std::optional<std::string>& given_run_at) {
  int64_t now = clock_ms();
  auto fresh = evaluate_task_policy(definitions, intent, now);
  if (!fresh.ok()) return fresh;
  if (fresh->preview_token == token) return fresh;
  // The same evaluation as it stood when the preview's first run was the given
  // one: a changed intent, verdict or conflict still gives another token.
  if (moves_with_the_clock(*fresh) && given_run_at) {
    auto given = parse_int_text(trim_view(*given_run_at));
    auto fresh_at = parse_int_text(fresh->preview_run_at);
    if (given && fresh_at && *given <= *fresh_at && *fresh_at - *given <= kPreviewRunAtDriftMs) {
      auto earlier = evaluate_task_policy(definitions, intent, now - (*fresh_at - *given));
      if (earlier.ok() && earlier->preview_run_at == *given_run_at && earlier->preview_token == token) return fresh;
    }
  }
  return Error{"previewToken 已过期或与当前 intent 不匹配"};
}

Json draft_payload(const TaskIntentSchema& intent, const TaskPreviewResult& preview) {
  return Json{{"intent", task_intent_schema_to_value(intent)},
              {"normalized", normalized_task_spec_to_value(preview.normalized)},
              {"previewRunAt", preview.preview_run_at},
              {"policyDecision", task_policy_decision_kind_to_value(preview.policy_decision)},
              {"policyWarnings", preview.policy_warnings},
              {"rejectionReasons", preview.rejection_reasons},
              {"conflictTasks", conflict_tasks_value(preview.conflict_tasks)},
              {"actionType", intent.action_type},
              {"taskContractVersion", kContractVersion},
              {"draftState", "pending"}};
}

TorvaneJobDefinitionRecord new_draft(const TaskIntentSchema& intent, const TaskPreviewResult& preview,
                                     WorkOrigin origin) {
  TorvaneJobDefinitionRecord draft;
  std::string created_at = now_millis_text();
  draft.id = make_id("taskdraft");
  draft.kind = preview.normalized.kind == "long_cycle" ? "long_cycle_draft" : "scheduled_draft";
  draft.title = intent.name;
  draft.enabled = false;
  draft.owner_context_id = intent.owner_scope;
  draft.runtime_mode = "torvane";
  draft.trigger_kind = preview.normalized.mode;
  draft.progression_kind = preview.normalized.progression_kind;
  draft.payload = draft_payload(intent, preview);
  draft.next_due_at = preview.preview_run_at;
  draft.definition_fingerprint = preview.definition_fingerprint;
  draft.task_contract_version = kContractVersion;
  draft.agent_intent_ref = intent.intent;
  draft.policy_signature = preview.policy_signature;
  draft.owner_scope = intent.owner_scope;
  draft.created_by = intent.created_by.value_or("task-control");
  draft.creator_mode = intent.creator_mode.value_or("torvane");
  draft.requires_confirmation = true;
  draft.draft_id = draft.id;
  draft.timezone = intent.timezone.value_or("local");
  draft.missed_run_policy = preview.normalized.missed_run_policy;
  if (origin.is_local_program()) draft.started_by_local_program = true;
  draft.created_at = created_at;
  draft.updated_at = created_at;
  return draft;
}

std::string docket_body(const TaskIntentSchema& intent, const TaskPreviewResult& preview) {
  std::vector<std::string> lines = {"名称：" + intent.name, "类型：" + preview.normalized.kind,
                                    "调度：" + preview.normalized.preview_label, "动作：" + intent.action_type,
                                    "Owner：" + intent.owner_scope};
  const auto& instruction = intent.prompt ? intent.prompt : intent.goal;
  if (instruction && !is_blank(*instruction)) lines.push_back("提示词：" + *instruction);
  if (intent.objective && !is_blank(*intent.objective)) lines.push_back("目标：" + *intent.objective);
  if (!preview.policy_warnings.empty()) {
    std::string joined;
    for (const auto& warning : preview.policy_warnings) joined += (joined.empty() ? "" : "；") + warning;
    lines.push_back("策略提醒：" + joined);
  }
  if (!preview.conflict_tasks.empty())
    lines.push_back("相似任务：" + std::to_string(preview.conflict_tasks.size()) + " 个");
  std::string body;
  for (const auto& line : lines) body += (body.empty() ? "" : "\n") + line;
  return body;
}

Json docket_input(const TaskIntentSchema& intent, const TaskPreviewResult& preview, const std::string& draft_id,
                  TaskConfirmation what, WorkOrigin origin) {
  bool long_cycle = preview.normalized.kind == "long_cycle";
  const std::string kind = long_cycle ? "长周期任务" : "定时任务";
  // A program on this computer is named as the one asking, not Torvane.
  const std::string asker = origin.is_local_program() ? std::string(kLocalProgramAsker) : std::string("Torvane ");
  const std::string summary = what == TaskConfirmation::kChangedTask
                                  ? asker + "修改了" + kind + "，确认后才会再次启用。"
                                  : asker + "请求创建 " + kind + "。";
  return Json{{"sourceKind", "torvane_task_draft"},
              {"sourceId", draft_id},
              {"title", intent.name},
              {"summary", summary},
              {"body", docket_body(intent, preview)},
              {"decisionType", "torvane_task_confirm"},
              {"priority", preview.policy_decision == TaskPolicyDecisionKind::kRequireConfirm ? "high" : "normal"},
              {"riskLevel", preview.policy_warnings.empty() ? "normal" : "medium"},
              {"evidenceRefs", conflict_task_evidence_refs(preview.conflict_tasks)},
              {"proposedAction",
               {{"kind", "torvane_task_draft"},
                {"draftId", draft_id},
                {"onDecisionConfirm", {{"approved", true}, {"rejected", false}}}}},
              {"createdByAgentId", intent.created_by ? Json(*intent.created_by) : Json()}};
}

}  // namespace

Result<Json> open_task_confirmation_docket(AppStore& store, const TaskIntentSchema& intent,
                                           const TaskPreviewResult& preview, const std::string& definition_id,
                                           TaskConfirmation what, WorkOrigin origin) {
  bool by_hand = intent.creator_mode == "ui-manual" || intent.created_by == "torvane-task-center";
  if (by_hand) return Json();
  const auto& dockets = store_list<ReviewDocketRecord>(std::as_const(store));
  auto open = std::find_if(dockets.begin(), dockets.end(), [&](const ReviewDocketRecord& docket) {
    return docket.source_kind == "torvane_task_draft" && docket.source_id == definition_id &&
           docket.status == "pending";
  });
  if (open != dockets.end()) return Json(open->id);
  ZARVO_TRY_ASSIGN(ReviewDocketRecord created,
                   collab_create_review_docket(store, docket_input(intent, preview, definition_id, what, origin)));
  return Json(created.id);
}

Result<Json> draft_from_task_preview(AppStore& store, const TaskIntentSchema& intent, const std::string& preview_token,
                                     const std::optional<std::string>& preview_run_at, WorkOrigin origin) {
  auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  auto evaluated = evaluate_for_token(definitions, intent, preview_token, preview_run_at);
  if (!evaluated.ok()) return std::move(evaluated).take_error();
  const TaskPreviewResult& preview = *evaluated;
  if (preview.policy_decision == TaskPolicyDecisionKind::kReject) {
    return Error{preview.rejection_reasons.empty() ? std::string("任务策略拒绝创建")
                                                   : preview.rejection_reasons.front()};
  }
  Json preview_value = task_preview_result_to_value(preview);
  for (const auto& definition : definitions) {
    if (definition.requires_confirmation && definition.owner_scope == intent.owner_scope &&
        definition.definition_fingerprint == preview.definition_fingerprint) {
      return Json{{"draftId", definition.id},
                  {"definition", record_to_value(definition)},
                  {"created", false},
                  {"preview", std::move(preview_value)}};
    }
  }

  TorvaneJobDefinitionRecord draft = new_draft(intent, preview, origin);
  definitions.push_back(draft);
  auto docket_id = open_task_confirmation_docket(store, intent, preview, draft.id, TaskConfirmation::kNewTask, origin);
  if (!docket_id.ok()) {
    auto& list = store_list<TorvaneJobDefinitionRecord>(store);
    erase_if(list, [&](const TorvaneJobDefinitionRecord& d) { return d.id == draft.id; });
    return std::move(docket_id).take_error();
  }
  return Json{{"draftId", draft.id},
              {"definition", record_to_value(draft)},
              {"created", true},
              {"preview", std::move(preview_value)},
              {"reviewDocketId", std::move(docket_id).value()}};
}

Result<Json> create_torvane_task_draft(AppState& state, const Json& payload) {
  auto intent = parse_task_intent(payload);
  if (!intent.ok()) return std::move(intent).take_error();
  auto token = payload.is_object() ? payload.find("previewToken") : payload.end();
  if (!payload.is_object() || token == payload.end() || !token->is_string() ||
      is_blank(token->get_ref<const std::string&>())) {
    return Error{"previewToken is required"};
  }
  std::string trimmed = trim_text(token->get_ref<const std::string&>());
  std::optional<std::string> run_at;
  if (auto given = payload.find("previewRunAt"); given != payload.end() && given->is_string())
    run_at = given->get<std::string>();

  // Where the work enters: a program on this computer (an outside caller, or
  // a turn it started) drafts as itself.
  const WorkOrigin origin = WorkOrigin::of_this_thread();
  auto made = change_store(state, [&](AppStore& store) -> StoreChange<Result<Json>> {
    auto result = draft_from_task_preview(store, *intent, trimmed, run_at, origin);
    bool changed = result.ok() && (*result)["created"] == true;
    return {std::move(result), changed};
  });
  if (!made.ok()) return std::move(made).take_error();
  if (!made->ok()) return std::move(*made).take_error();
  Json result = std::move(**made);

  if (result.contains("reviewDocketId") && result["reviewDocketId"].is_string()) {
    emit_runtime_event(state, "runtime:review-docket-changed", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       Json{{"docketId", result["reviewDocketId"]}, {"sourceKind", "torvane_task_draft"}});
  }
  OptText task_id;
  if (result["draftId"].is_string()) task_id = result["draftId"].get<std::string>();
  emit_runtime_checkpoint(state, task_id, std::nullopt, "task.created", "Task draft created", result);
  emit_torvane_runner_status(state);
  return Json{{"success", true},
              {"draftId", result["draftId"]},
              {"definition", result["definition"]},
              {"preview", result["preview"]},
              {"created", result.value("created", false)}};
}

}  // namespace zarvo
