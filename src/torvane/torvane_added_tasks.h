// The last step of adding a runner task from the panel: the task the task
// contract has just made, switched off when the caller asked for it off,
// with the job definitions kept in step.
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Under the store lock: `enabled` false switches the task off (a long-cycle
// task is also "paused"); the definitions are rebuilt either way. Answers the
// task record's value, "任务创建成功但源记录不存在" when it is gone.
Result<Json> finish_added_scheduled_task(AppState& state, bool enabled, const std::string& task_id);
Result<Json> finish_added_long_cycle_task(AppState& state, bool enabled, const std::string& task_id);

}  // namespace zarvo
