#include "commands/torvane_task_control/task_confirm.h"

#include <algorithm>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commands/collab/docket_channels.h"
#include "commands/torvane_task_control/task_fields.h"
#include "commands/torvane_task_control/task_intent.h"
#include "commands/torvane_task_control/task_update.h"
#include "events/runtime_events.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "helpers/time_ids.h"
#include "records/torvane_records.h"
#include "scheduler/job_definitions.h"
#include "scheduler/job_queue.h"
#include "scheduler/runner_status_event.h"
#include "scheduler/scheduler_loops.h"
#include "scheduler/task_policy.h"

namespace zarvo {

namespace {

// Only a JSON boolean decides: true confirms, false discards; any other
// value (the text "true" among them) is refused and the draft is kept.
Result<bool> confirm_requested(const Json& payload) {
  auto given = payload.find("confirm");
  if (given == payload.end() || !given->is_boolean())
    return Error{"confirm 必须是布尔值：true 确认草稿，false 丢弃草稿"};
  return given->get<bool>();
}

void remove_definitions(AppStore& store, const std::string& id) {
  erase_if(store_list<TorvaneJobDefinitionRecord>(store),
           [&](const TorvaneJobDefinitionRecord& d) { return d.id == id; });
}

// The new task appended to the runner state; its id and source kind.
// A draft a program on this computer made keeps that mark on its task.
std::pair<std::string, std::string> append_task(AppStore& store, const TaskIntentSchema& intent,
                                                const NormalizedTaskSpec& spec, const std::string& now,
                                                std::optional<bool> started_by_local_program) {
  TorvaneStateRecord& runner = store_torvane_state(store);
  if (spec.kind == "long_cycle") {
    TorvaneLongCycleTaskRecord task;
    task.id = timestamped_id("long-cycle");
    task.name = intent.name;
    task.enabled = true;
    task.status = "running";
    task.objective = intent.objective.value_or("");
    task.step_prompt = intent.step_prompt.value_or("");
    task.interval_minutes = spec.interval_minutes.value_or(720);
    task.total_rounds = spec.total_rounds ? std::max<int64_t>(*spec.total_rounds, 1) : 12;
    task.created_at = task.updated_at = now;
    task.next_run_at = spec.next_due_at;
    task.started_by_local_program = started_by_local_program;
    runner.long_cycle_tasks.push_back(task);
    return {task.id, "long_cycle"};
  }
  TorvaneScheduledTaskRecord task;
  task.id = timestamped_id("scheduled");
  task.name = intent.name;
  task.enabled = true;
  task.mode = spec.mode;
  if (intent.prompt && !is_blank(*intent.prompt)) task.prompt = *intent.prompt;
  else task.prompt = intent.goal.value_or("");
  task.interval_minutes = spec.interval_minutes;
  task.time = trimmed_nonempty(spec.time);
  task.weekdays = spec.weekdays;
  task.run_at = trimmed_nonempty(spec.run_at);
  task.created_at = task.updated_at = now;
  task.next_run_at = spec.next_due_at;
  task.started_by_local_program = started_by_local_program;
  runner.scheduled_tasks.push_back(task);
  return {task.id, "scheduled"};
}

void take_draft_contract(TorvaneJobDefinitionRecord& definition, const TorvaneJobDefinitionRecord& draft,
                         const TaskIntentSchema& intent, const TaskPreviewResult& verdict, const std::string& now) {
  definition.definition_fingerprint = draft.definition_fingerprint;
  definition.task_contract_version = draft.task_contract_version;
  definition.agent_intent_ref = draft.agent_intent_ref;
  definition.policy_signature = draft.policy_signature;
  definition.owner_scope = draft.owner_scope;
  definition.created_by = draft.created_by;
  definition.creator_mode = draft.creator_mode;
  definition.draft_id = draft.draft_id;
  definition.timezone = draft.timezone;
  definition.missed_run_policy = draft.missed_run_policy;
  definition.requires_confirmation = false;
  definition.updated_at = now;
  if (!definition.payload.is_object()) definition.payload = Json::object();
  Json& payload = definition.payload;
  write_intent_into_payload(payload, intent, verdict);
  payload["ownerScope"] = intent.owner_scope;
  payload["taskContractVersion"] = "task-contract/v1";
  payload["draftId"] = draft.draft_id.value_or(draft.id);
}

// A changed task that waits for the user: confirmed, it is judged again and
// switched back on; discarded, it stays switched off and waits no more.
Result<Json> resolve_held_task(AppStore& store, const TorvaneJobDefinitionRecord& held, bool confirm) {
  const std::string id = held.id;
  if (!confirm) {
    ZARVO_TRY_STATUS(release_confirmed_task(store, id, false));
    mark_task_draft_dockets(store_list<ReviewDocketRecord>(store), id, "rejected");
    return Json{{"confirmed", false}, {"cancelled", false}, {"paused", true}, {"draftId", id}, {"jobDefinitionId", id}};
  }
  ZARVO_TRY_ASSIGN(TaskIntentSchema intent, current_task_intent(store, held));
  BoxedList<TorvaneJobDefinitionRecord> others;
  for (const auto& definition : store_list<TorvaneJobDefinitionRecord>(store))
    if (definition.id != id) others.push_back(definition);
  ZARVO_TRY_ASSIGN(TaskPreviewResult verdict, evaluate_task_policy(others, intent, std::max<int64_t>(now_millis(), 0)));
  if (verdict.policy_decision == TaskPolicyDecisionKind::kReject) {
    return Error{verdict.rejection_reasons.empty() ? std::string("任务策略拒绝确认")
                                                   : verdict.rejection_reasons.front()};
  }
  ZARVO_TRY_STATUS(release_confirmed_task(store, id, true));
  mark_task_draft_dockets(store_list<ReviewDocketRecord>(store), id, "approved");
  TorvaneJobDefinitionRecord* confirmed = find_job_definition(store, id);
  if (!confirmed) return Error{"任务定义不存在", ErrorKind::NotFound};
  return Json{{"confirmed", true},
              {"draftId", id},
              {"jobDefinitionId", id},
              {"definition", record_to_value(*confirmed)}};
}

}  // namespace

void mark_task_draft_dockets(std::vector<ReviewDocketRecord>& dockets, const std::string& draft_id,
                             const std::string& status) {
  int64_t now = now_millis();
  for (ReviewDocketRecord& docket : dockets) {
    if (docket.source_kind != "torvane_task_draft" || docket.source_id != draft_id || docket.status != "pending")
      continue;
    docket.status = status;
    docket.decided_at = now;
    docket.updated_at = now;
  }
}

Result<Json> resolve_task_draft(AppStore& store, const std::string& draft_id, bool confirm) {
  auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  auto found = std::find_if(definitions.begin(), definitions.end(), [&](const TorvaneJobDefinitionRecord& d) {
    return d.id == draft_id && d.requires_confirmation;
  });
  if (found == definitions.end()) return Error{"任务草稿不存在", ErrorKind::NotFound};
  const TorvaneJobDefinitionRecord draft = *found;
  if (draft.source_task_id) return resolve_held_task(store, draft, confirm);
  if (!confirm) {
    mark_task_draft_dockets(store_list<ReviewDocketRecord>(store), draft_id, "rejected");
    remove_definitions(store, draft_id);
    return Json{{"confirmed", false}, {"cancelled", true}, {"draftId", draft_id}};
  }
  if (!draft.payload.is_object() || !draft.payload.contains("intent")) return Error{"任务草稿缺少 intent"};
  auto intent = parse_task_intent(draft.payload["intent"]);
  if (!intent.ok()) return std::move(intent).take_error();
  BoxedList<TorvaneJobDefinitionRecord> others;
  for (const auto& definition : definitions)
    if (definition.id != draft_id) others.push_back(definition);
  auto verdict = evaluate_task_policy(others, *intent, std::max<int64_t>(now_millis(), 0));
  if (!verdict.ok()) return std::move(verdict).take_error();
  if (verdict->policy_decision == TaskPolicyDecisionKind::kReject) {
    return Error{verdict->rejection_reasons.empty() ? std::string("任务策略拒绝确认")
                                                    : verdict->rejection_reasons.front()};
  }
  std::string now = now_millis_text();
  auto [task_id, source_kind] = append_task(store, *intent, verdict->normalized, now, draft.started_by_local_program);
  sync_job_definitions(store);
  auto& rebuilt = store_list<TorvaneJobDefinitionRecord>(store);
  auto made = std::find_if(rebuilt.begin(), rebuilt.end(), [&](const TorvaneJobDefinitionRecord& d) {
    return d.source_kind == source_kind && d.source_task_id == task_id;
  });
  if (made == rebuilt.end()) return Error{"新建任务定义同步失败"};
  take_draft_contract(*made, draft, *intent, *verdict, now);
  Json definition = record_to_value(*made);
  std::string definition_id = made->id;
  mark_task_draft_dockets(store_list<ReviewDocketRecord>(store), draft_id, "approved");
  remove_definitions(store, draft_id);
  return Json{{"confirmed", true},
              {"draftId", draft_id},
              {"jobDefinitionId", definition_id},
              {"definition", definition}};
}

Result<Json> confirm_torvane_task_draft(AppState& state, const Json& payload) {
  auto draft_id = payload.is_object()
                      ? opt_json_trimmed_string(payload.contains("draftId") ? &payload["draftId"] : nullptr)
                      : std::nullopt;
  if (!draft_id || draft_id->empty()) return Error{"draftId is required"};
  ZARVO_TRY_ASSIGN(bool confirm, confirm_requested(payload));
  auto resolved = change_store(state, [&](AppStore& store) -> StoreChange<Result<Json>> {
    auto result = resolve_task_draft(store, *draft_id, confirm);
    bool changed = result.ok();
    return {std::move(result), changed};
  });
  if (!resolved.ok()) return std::move(resolved).take_error();
  if (!resolved->ok()) return std::move(*resolved).take_error();
  Json result = std::move(**resolved);
  OptText task_id;
  if (result.value("jobDefinitionId", Json()).is_string()) task_id = result["jobDefinitionId"].get<std::string>();
  else if (result.value("draftId", Json()).is_string()) task_id = result["draftId"].get<std::string>();
  emit_runtime_checkpoint(state, task_id, std::nullopt, "task.confirmed", "Task draft confirmation resolved", result);
  emit_torvane_runner_status(state);
  wake_scheduler(state);
  return Json{{"success", true}, {"result", std::move(result)}};
}

}  // namespace zarvo
