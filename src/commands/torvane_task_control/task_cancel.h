// Stopping a torvane task: a draft is removed (its pending dockets rejected);
// a confirmed task is switched off at its source, or its source deleted, with
// the latest unfinished execution cancelled either way.
#pragma once

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// "torvane:task-cancel": {jobDefinitionId (else draftId), reason, deleteSource}
// -> {success, result}. "jobDefinitionId is required", "任务定义不存在".
Result<Json> cancel_torvane_task(AppState& state, const Json& payload);

}  // namespace zarvo
