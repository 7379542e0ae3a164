// Changing a confirmed torvane task: its intent rebuilt from the stored task
// and definition, the caller's patch laid over it, the task policy asked
// again (the task's own failure cooldown not counting), and the result
// written into the task and its definition with the reason of the change.
// Drafts are changed by previewing and drafting again, never here.
#pragma once

#include <string>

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

// "torvane:task-update": {jobDefinitionId, reason, patch} ->
// {success, result: {jobDefinitionId, definition, preview}}.
Result<Json> update_torvane_task(AppState& state, const Json& payload);

}  // namespace zarvo
