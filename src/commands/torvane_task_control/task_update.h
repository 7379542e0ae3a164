// Changing a confirmed torvane task: its intent rebuilt from the stored task
// and definition, the caller's patch laid over it, the task policy asked
// again (the task's own failure cooldown not counting), and the result
// written into the task and its definition with the reason of the change.
// Drafts are changed by previewing and drafting again, never here; a change
// the policy wants confirmed waits for the user's confirmation.
#pragma once

#include <string>

#include "commands/dispatch.h"
#include "core/result.h"
#include "json/json_write.h"
#include "scheduler/task_policy_records.h"

namespace zarvo {

struct AppState;
struct AppStore;
struct TorvaneJobDefinitionRecord;

// The patch laid over the intent: texts replace when non-blank (trimmed),
// `intervalMinutes`/`totalRounds` when whole numbers, `weekdays` by the
// integers of an array, `metadata` by any value. `kind`, `intent`, `window`,
// `creatorMode` and `createdBy` never change. "任务数据过深或过大" for a
// `metadata` the store could not hold.
Status apply_task_patch(TaskIntentSchema& intent, const Json& patch);

// Under the caller's store lock: the source task and then the definition
// take the evaluated intent; the definition keeps `reason` as
// `lastUpdatedReason`.
Status apply_task_update_to_source(AppStore& store, const TorvaneJobDefinitionRecord& definition,
                                   const TaskIntentSchema& intent, const TaskPreviewResult& preview,
                                   const std::string& reason);

// Under the caller's store lock: a confirmed task's intent rebuilt from its
// source task and definition, or the missing source's text.
Result<TaskIntentSchema> current_task_intent(AppStore& store, const TorvaneJobDefinitionRecord& definition);

// Under the caller's store lock: the task behind the definition switched off
// and the definition waiting for the user's confirmation again.
Status hold_task_for_confirmation(AppStore& store, const std::string& definition_id);
// Under the caller's store lock: the user's answer to a held task, which no
// longer waits, switched on (confirmed) or left off (discarded).
Status release_confirmed_task(AppStore& store, const std::string& definition_id, bool enabled);

// "torvane:task-update": {jobDefinitionId, reason, patch} ->
// {success, result: {jobDefinitionId, definition, preview, requiresConfirmation}};
// a change whose verdict is "require_confirm" leaves the task switched off
// and waiting for the user ("reviewDocketId" names its docket unless the
// task was made by hand in the task center). A change of what the task runs,
// when or for whom (anything but its name and the stated risk) made by the
// model or an outside caller waits for the user the same way.
Result<Json> update_torvane_task(AppState& state, const Json& payload, ChannelCaller caller = ChannelCaller::Window);

}  // namespace zarvo
