#include "commands/torvane/runner_add_channels.h"

#include <algorithm>

#include "app_state/store_lists.h"
#include "app_state/store_undo.h"
#include "commands/torvane_task_control/task_fields.h"
#include "commands/torvane_task_control/task_via_preview.h"
#include "events/event_sink.h"
#include "helpers/json_members.h"
#include "records/collab_records.h"
#include "records/torvane_records.h"
#include "scheduler/job_definitions.h"
#include "scheduler/scheduler_loops.h"
#include "torvane/torvane_added_tasks.h"
#include "torvane/torvane_runner_view.h"

namespace zarvo {

namespace {

// The fields both forms share.
TaskIntentSchema form_intent(const Json& payload, const char* kind, const char* name, const char* action) {
  TaskIntentSchema intent;
  intent.kind = kind;
  intent.intent = "legacy-ui-direct";
  intent.name = json_non_empty_string(payload, "name").value_or(name);
  intent.action_type = json_non_empty_string(payload, "actionType").value_or(action);
  intent.owner_scope = json_non_empty_string(payload, "ownerScope").value_or("manual:torvane");
  intent.timezone = json_non_empty_string(payload, "timezone").value_or("local");
  intent.creator_mode = "ui-manual";
  intent.created_by = "torvane-panel";
  intent.risk_rationale = json_non_empty_string(payload, "riskRationale");
  intent.interval_minutes = json_int64_member(payload, "intervalMinutes");
  intent.missed_run_policy = json_non_empty_string(payload, "missedRunPolicy");
  if (const Json* metadata = find_member(payload, "metadata")) intent.metadata = *metadata;
  return intent;
}

using FinishAdded = Result<Json> (*)(AppState&, bool, const std::string&);

// Takes back what adding a task stored when its write failed: the draft and
// its dockets, and the task made from it (empty: none yet) with its
// definition. Whether anything was there.
bool take_back_added_task(AppStore& store, const std::string& draft_id, const std::string& task_id) {
  bool changed = std::erase_if(store_list<ReviewDocketRecord>(store), [&](const ReviewDocketRecord& docket) {
                   return docket.source_kind == "torvane_task_draft" && docket.source_id == draft_id;
                 }) > 0;
  changed = erase_if(store_list<TorvaneJobDefinitionRecord>(store),
                     [&](const TorvaneJobDefinitionRecord& d) {
                       return d.id == draft_id || (!task_id.empty() && d.source_task_id == task_id);
                     }) > 0 ||
            changed;
  if (task_id.empty()) return changed;
  TorvaneStateRecord& runner = store_torvane_state(store);
  changed = std::erase_if(runner.scheduled_tasks, [&](const auto& task) { return task.id == task_id; }) > 0 || changed;
  changed = std::erase_if(runner.long_cycle_tasks, [&](const auto& task) { return task.id == task_id; }) > 0 || changed;
  sync_job_definitions(store);
  return changed;
}

std::string text_of(const Json& value, const char* key) { return json_non_empty_string(value, key).value_or(""); }

Result<Json> add_task(AppState& state, const Json& payload, ChannelCaller caller, TaskIntentSchema intent,
                      FinishAdded finish) {
  bool enabled = json_bool_member(payload, "enabled").value_or(true);
  if (caller != ChannelCaller::Window) {
    // Not the panel's user: the draft waits for the user's decision on its
    // docket, and nothing runs until then.
    intent.creator_mode.reset();
    intent.created_by.reset();
    ZARVO_TRY_ASSIGN(Json draft, draft_task_via_preview(state, intent));
    ZARVO_TRY_STATUS(saved_or_undone(state, [draft_id = text_of(draft, "draftId")](AppStore& store) {
      return take_back_added_task(store, draft_id, "");
    }));
    return Json{{"success", true},
                {"draftId", draft["draftId"]},
                {"definition", draft["definition"]},
                {"preview", draft["preview"]}};
  }
  ZARVO_TRY_ASSIGN(Json confirmed, create_torvane_task_via_preview(state, intent));
  const Json* definition = find_member(confirmed, "definition");
  const Json* source = definition ? find_member(*definition, "sourceTaskId") : nullptr;
  if (!source || !source->is_string()) return Error{"任务创建成功但缺少 sourceTaskId"};
  ZARVO_TRY_ASSIGN(Json task, finish(state, enabled, source->get<std::string>()));
  ZARVO_TRY_STATUS(
      saved_or_undone(state, [draft_id = text_of(confirmed, "draftId"), task_id = source->get<std::string>()](
                                 AppStore& store) { return take_back_added_task(store, draft_id, task_id); }));
  ZARVO_TRY_ASSIGN(Json status, torvane_runner_status_view(state));
  emit_event("torvane:runner-status", status);
  wake_scheduler(state);
  return Json{{"success", true}, {"task", std::move(task)}};
}

}  // namespace

TaskIntentSchema scheduled_task_intent_from_form(const Json& payload) {
  TaskIntentSchema intent = form_intent(payload, "scheduled", "定时任务", "torvane_prompt");
  intent.prompt = json_non_empty_string(payload, "prompt");
  intent.mode = json_non_empty_string(payload, "mode");
  intent.time = json_non_empty_string(payload, "time");
  intent.weekdays = task_integer_list_field(payload, "weekdays");
  intent.run_at = json_non_empty_string(payload, "runAt");
  return intent;
}

TaskIntentSchema long_cycle_task_intent_from_form(const Json& payload) {
  TaskIntentSchema intent = form_intent(payload, "long_cycle", "长周期任务", "long_cycle");
  intent.objective = json_non_empty_string(payload, "objective");
  intent.step_prompt = json_non_empty_string(payload, "stepPrompt");
  intent.total_rounds = json_int64_member(payload, "totalRounds");
  return intent;
}

Result<Json> add_torvane_scheduled_task(AppState& state, const Json& payload, ChannelCaller caller) {
  return add_task(state, payload, caller, scheduled_task_intent_from_form(payload), finish_added_scheduled_task);
}

Result<Json> add_torvane_long_cycle_task(AppState& state, const Json& payload, ChannelCaller caller) {
  return add_task(state, payload, caller, long_cycle_task_intent_from_form(payload), finish_added_long_cycle_task);
}

}  // namespace zarvo
