// A torvane task made in one call: the intent previewed, drafted with the
// preview's token and first run, and (for the window's user only) confirmed,
// each step through the same operation as its own channel, with its events.
#pragma once

#include "core/result.h"
#include "json/json_write.h"
#include "scheduler/task_policy_records.h"

namespace zarvo {

struct AppState;

// Preview and draft: the draft step's answer ({success, draftId, definition,
// preview, created}). "task preview 缺少 previewToken", "task create 缺少
// draftId", else the failing step's own text.
Result<Json> draft_task_via_preview(AppState& state, const TaskIntentSchema& intent);

// Preview, draft and confirmation: the confirmation's `result` (confirmed,
// draftId, jobDefinitionId, definition), {"confirmed": true} when it has none.
// A draft whose confirmation failed stays pending with its docket.
Result<Json> create_torvane_task_via_preview(AppState& state, const TaskIntentSchema& intent);

}  // namespace zarvo
