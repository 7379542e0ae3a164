#include "commands/torvane_task_control/task_update.h"

#include <algorithm>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commands/torvane_task_control/task_drafts.h"
#include "commands/torvane_task_control/task_fields.h"
#include "commands/torvane_task_control/task_intent.h"
#include "events/runtime_events.h"
#include "helpers/json_members.h"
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

constexpr std::string_view kNoSource = "当前任务定义没有可更新的 source";

// The payload's member when it holds a string.
std::optional<std::string> payload_text(const Json& payload, std::string_view key) {
  const Json* value = find_member(payload, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

template <class Task>
Task* find_task(std::vector<Task>& tasks, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  auto found = std::find_if(tasks.begin(), tasks.end(), [&](const Task& task) { return task.id == *id; });
  return found == tasks.end() ? nullptr : &*found;
}

// The intent fields every source shares, from the definition.
TaskIntentSchema intent_from_definition(const TorvaneJobDefinitionRecord& definition, std::string_view kind,
                                        std::string_view default_action) {
  const Json& payload = definition.payload;
  TaskIntentSchema intent;
  intent.kind = std::string(kind);
  intent.intent = definition.agent_intent_ref.value_or("");
  intent.action_type = payload_text(payload, "actionType").value_or(std::string(default_action));
  intent.owner_scope = definition.owner_scope.value_or("manual:torvane");
  intent.timezone = definition.timezone;
  intent.creator_mode = definition.creator_mode;
  intent.created_by = definition.created_by;
  intent.risk_rationale = payload_text(payload, "riskRationale");
  intent.missed_run_policy = definition.missed_run_policy;
  if (const Json* metadata = find_member(payload, "metadata")) intent.metadata = *metadata;
  return intent;
}

struct TextPatch {
  std::string_view key;
  std::string TaskIntentSchema::*required = nullptr;
  std::optional<std::string> TaskIntentSchema::*optional = nullptr;
};

constexpr TextPatch kTextPatches[] = {
    {"name", &TaskIntentSchema::name},
    {"cron", nullptr, &TaskIntentSchema::cron},
    {"goal", nullptr, &TaskIntentSchema::goal},
    {"prompt", nullptr, &TaskIntentSchema::prompt},
    {"objective", nullptr, &TaskIntentSchema::objective},
    {"stepPrompt", nullptr, &TaskIntentSchema::step_prompt},
    {"actionType", &TaskIntentSchema::action_type},
    {"ownerScope", &TaskIntentSchema::owner_scope},
    {"mode", nullptr, &TaskIntentSchema::mode},
    {"timezone", nullptr, &TaskIntentSchema::timezone},
    {"time", nullptr, &TaskIntentSchema::time},
    {"runAt", nullptr, &TaskIntentSchema::run_at},
    {"missedRunPolicy", nullptr, &TaskIntentSchema::missed_run_policy},
    {"riskRationale", nullptr, &TaskIntentSchema::risk_rationale},
};

template <class Task>
void stamp(Task& task, const TaskIntentSchema& intent, const NormalizedTaskSpec& spec, const std::string& now);

template <>
void stamp(TorvaneScheduledTaskRecord& task, const TaskIntentSchema& intent, const NormalizedTaskSpec& spec,
           const std::string& now) {
  task.name = intent.name;
  if (intent.prompt && !is_blank(*intent.prompt)) task.prompt = *intent.prompt;
  else task.prompt = intent.goal.value_or("");
  task.mode = spec.mode;
  task.interval_minutes = spec.interval_minutes;
  task.time = trimmed_nonempty(spec.time);
  task.run_at = trimmed_nonempty(spec.run_at);
  task.weekdays = spec.weekdays;
  task.next_run_at = spec.next_due_at;
  task.updated_at = now;
}

template <>
void stamp(TorvaneLongCycleTaskRecord& task, const TaskIntentSchema& intent, const NormalizedTaskSpec& spec,
           const std::string& now) {
  task.name = intent.name;
  task.objective = intent.objective.value_or("");
  task.step_prompt = intent.step_prompt.value_or("");
  if (spec.interval_minutes) task.interval_minutes = *spec.interval_minutes;
  if (spec.total_rounds) task.total_rounds = *spec.total_rounds;
  task.next_run_at = spec.next_due_at;
  task.updated_at = now;
}

void stamp_definition(TorvaneJobDefinitionRecord& definition, const TaskIntentSchema& intent,
                      const TaskPreviewResult& preview, const std::string& reason, const std::string& now) {
  clear_cooldown_marker(definition);
  definition.definition_fingerprint = preview.definition_fingerprint;
  definition.policy_signature = preview.policy_signature;
  definition.owner_scope = intent.owner_scope;
  definition.created_by = intent.created_by;
  definition.creator_mode = intent.creator_mode;
  definition.timezone = intent.timezone.value_or("local");
  definition.missed_run_policy = preview.normalized.missed_run_policy;
  definition.updated_at = now;
  if (!definition.payload.is_object()) return;
  write_intent_into_payload(definition.payload, intent, preview);
  definition.payload["lastUpdatedReason"] = reason;
}

// Switches the definition's source task on or off; false when it has none.
bool switch_source_task(AppStore& store, const TorvaneJobDefinitionRecord& definition, bool enabled) {
  TorvaneStateRecord& runner = store_torvane_state(store);
  if (definition.source_kind == "long_cycle") {
    auto* task = find_task(runner.long_cycle_tasks, definition.source_task_id);
    if (!task) return false;
    task->enabled = enabled;
    // A running cycle pauses while it waits, and runs again once confirmed.
    if (!enabled && task->status == "running") task->status = "paused";
    else if (enabled && task->status == "paused") task->status = "running";
    return true;
  }
  if (definition.source_kind == "scheduled") {
    auto* task = find_task(runner.scheduled_tasks, definition.source_task_id);
    if (task) task->enabled = enabled;
    return task != nullptr;
  }
  return false;
}

// Whether the patched intent runs something else, at another time or for
// other targets than the confirmed one: all but the name and the risk note.
bool changes_what_runs(TaskIntentSchema before, TaskIntentSchema after) {
  after.name = before.name;
  after.risk_rationale = before.risk_rationale;
  return !(before == after);
}

}  // namespace

Result<TaskIntentSchema> current_task_intent(AppStore& store, const TorvaneJobDefinitionRecord& definition) {
  TorvaneStateRecord& runner = store_torvane_state(store);
  if (definition.source_kind == "long_cycle") {
    auto* task = find_task(runner.long_cycle_tasks, definition.source_task_id);
    if (!task) return Error{"长周期任务源记录不存在", ErrorKind::NotFound};
    TaskIntentSchema intent = intent_from_definition(definition, "long_cycle", "long_cycle");
    intent.name = task->name;
    intent.objective = task->objective;
    intent.step_prompt = task->step_prompt;
    intent.interval_minutes = task->interval_minutes;
    intent.total_rounds = task->total_rounds;
    return intent;
  }
  if (definition.source_kind == "scheduled") {
    auto* task = find_task(runner.scheduled_tasks, definition.source_task_id);
    if (!task) return Error{"定时任务源记录不存在", ErrorKind::NotFound};
    TaskIntentSchema intent = intent_from_definition(definition, "scheduled", "torvane_prompt");
    intent.name = task->name;
    intent.goal = payload_text(definition.payload, "goal");
    intent.prompt = task->prompt;
    intent.mode = task->mode;
    intent.interval_minutes = task->interval_minutes;
    intent.time = task->time;
    intent.weekdays = task->weekdays;
    intent.run_at = task->run_at;
    return intent;
  }
  return Error{std::string(kNoSource)};
}

namespace {

// The task behind the definition switched, the definition waiting for the
// user's confirmation or not.
Status set_task_waiting(AppStore& store, const std::string& definition_id, bool enabled, bool waiting) {
  TorvaneJobDefinitionRecord* definition = find_job_definition(store, definition_id);
  if (!definition) return make_error("任务定义不存在", ErrorKind::NotFound);
  if (!switch_source_task(store, *definition, enabled)) return make_error(std::string(kNoSource));
  sync_job_definitions(store);
  definition = find_job_definition(store, definition_id);
  if (!definition) return make_error("任务定义不存在", ErrorKind::NotFound);
  definition->requires_confirmation = waiting;
  return ok_status();
}

}  // namespace

Status hold_task_for_confirmation(AppStore& store, const std::string& definition_id) {
  return set_task_waiting(store, definition_id, false, true);
}

Status release_confirmed_task(AppStore& store, const std::string& definition_id, bool enabled) {
  return set_task_waiting(store, definition_id, enabled, false);
}

Status apply_task_patch(TaskIntentSchema& intent, const Json& patch) {
  if (const Json* metadata = find_member(patch, "metadata")) {
    ZARVO_TRY_STATUS(check_task_metadata_size(*metadata));
    intent.metadata = *metadata;
  }
  for (const TextPatch& rule : kTextPatches) {
    auto text = json_non_empty_string(patch, rule.key);
    if (!text) continue;
    if (rule.required) intent.*rule.required = *text;
    else intent.*rule.optional = *text;
  }
  if (auto minutes = json_int64_member(patch, "intervalMinutes")) intent.interval_minutes = minutes;
  if (auto rounds = json_int64_member(patch, "totalRounds")) intent.total_rounds = rounds;
  if (auto days = task_integer_list_field(patch, "weekdays")) intent.weekdays = std::move(days);
  return {};
}

Status apply_task_update_to_source(AppStore& store, const TorvaneJobDefinitionRecord& definition,
                                   const TaskIntentSchema& intent, const TaskPreviewResult& preview,
                                   const std::string& reason) {
  TorvaneStateRecord& runner = store_torvane_state(store);
  std::string now = now_millis_text();
  if (definition.source_kind == "long_cycle") {
    auto* task = find_task(runner.long_cycle_tasks, definition.source_task_id);
    if (!task) return make_error("长周期任务源记录不存在", ErrorKind::NotFound);
    stamp(*task, intent, preview.normalized, now);
  } else if (definition.source_kind == "scheduled") {
    auto* task = find_task(runner.scheduled_tasks, definition.source_task_id);
    if (!task) return make_error("定时任务源记录不存在", ErrorKind::NotFound);
    stamp(*task, intent, preview.normalized, now);
  } else {
    return make_error(std::string(kNoSource));
  }
  sync_job_definitions(store);
  if (TorvaneJobDefinitionRecord* updated = find_job_definition(store, definition.id))
    stamp_definition(*updated, intent, preview, reason, now);
  return {};
}

Result<Json> update_torvane_task(AppState& state, const Json& payload, ChannelCaller caller) {
  auto id = json_non_empty_string(payload, "jobDefinitionId");
  if (!id) return Error{"jobDefinitionId is required"};
  auto reason = json_non_empty_string(payload, "reason");
  if (!reason) return Error{"reason is required"};
  const Json* given_patch = find_member(payload, "patch");
  Json patch = given_patch ? *given_patch : Json::object();

  // Who asks for the change, read where the work enters.
  const WorkOrigin origin = WorkOrigin::of_this_thread();
  auto updated = change_store(state, [&](AppStore& store) -> StoreChange<Result<Json>> {
    auto refuse = [](std::string text) {
      return StoreChange<Result<Json>>{Result<Json>(Error{std::move(text)}), false};
    };
    TorvaneJobDefinitionRecord* found = find_job_definition(store, *id);
    if (!found) return refuse("任务定义不存在");
    if (found->requires_confirmation) return refuse("草稿任务请重新 preview/create/confirm，不支持直接 update");
    const TorvaneJobDefinitionRecord definition = *found;
    auto intent = current_task_intent(store, definition);
    if (!intent.ok()) return refuse(intent.error());
    if (!patch.is_object()) return refuse("patch 必须是对象");
    const TaskIntentSchema confirmed = *intent;
    if (Status laid = apply_task_patch(*intent, patch); !laid.ok()) return refuse(laid.error());
    // What the user confirmed stays theirs: the model or an outside caller
    // may change it, but the changed task runs only once the user confirms it.
    const bool needs_user = caller != ChannelCaller::Window && changes_what_runs(confirmed, *intent);

    // The task is judged against the others: as one of them it would be its
    // own active duplicate, and its failure cooldown would count against
    // the change meant to end it.
    std::vector<TorvaneJobDefinitionRecord> seen;
    for (const auto& other : store_list<TorvaneJobDefinitionRecord>(store))
      if (other.id != definition.id) seen.push_back(other);
    auto preview = evaluate_task_policy(seen, *intent, std::max<int64_t>(now_millis(), 0));
    if (!preview.ok()) return refuse(preview.error());
    if (preview->policy_decision == TaskPolicyDecisionKind::kReject) {
      return refuse(preview->rejection_reasons.empty() ? std::string("更新后的任务被策略拒绝")
                                                       : preview->rejection_reasons.front());
    }
    if (Status written = apply_task_update_to_source(store, definition, *intent, *preview, *reason); !written.ok())
      return refuse(written.error());
    sync_job_definitions(store);
    // A change the policy wants confirmed waits for the user as a new task
    // of that kind would: switched off until confirmed in the window.
    Json docket_id;
    if (preview->policy_decision == TaskPolicyDecisionKind::kRequireConfirm || needs_user) {
      if (Status held = hold_task_for_confirmation(store, definition.id); !held.ok()) return refuse(held.error());
      auto docket = open_task_confirmation_docket(store, *intent, *preview, definition.id,
                                                  TaskConfirmation::kChangedTask, origin);
      if (!docket.ok()) return refuse(docket.error());
      docket_id = std::move(docket).value();
    }
    TorvaneJobDefinitionRecord* after = find_job_definition(store, definition.id);
    if (!after) return refuse("更新后任务定义不存在");
    Json answer = {{"jobDefinitionId", definition.id},
                   {"definition", record_to_value(*after)},
                   {"preview", task_preview_result_to_value(*preview)},
                   {"requiresConfirmation", after->requires_confirmation}};
    if (docket_id.is_string()) answer["reviewDocketId"] = docket_id;
    return {std::move(answer), true};
  });
  if (!updated.ok()) return std::move(updated).take_error();
  if (!updated->ok()) return std::move(*updated).take_error();
  Json result = std::move(**updated);
  if (result.contains("reviewDocketId")) {
    emit_runtime_event(state, "runtime:review-docket-changed", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       Json{{"docketId", result["reviewDocketId"]}, {"sourceKind", "torvane_task_draft"}});
  }
  emit_runtime_checkpoint(state, *id, std::nullopt, "task.updated", "Task definition updated",
                          Json{{"jobDefinitionId", *id}, {"reason", *reason}, {"patch", patch}});
  emit_torvane_runner_status(state);
  wake_scheduler(state);
  return Json{{"success", true}, {"result", std::move(result)}};
}

}  // namespace zarvo
