// Torvane task drafts: the step that confirms a draft into a job definition or
// discards it. Drafts are not built yet, so every confirmation answers that
// they are not available.
#pragma once

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// {"draftId", "confirm"}: resolves the draft. Until drafts exist: "torvane task
// drafts not available".
Result<Json> confirm_torvane_task_draft(AppState& state, const Json& payload);

}  // namespace zarvo
