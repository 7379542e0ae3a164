// The store side of the torvane runner's control: switching it on and off,
// its limits and heartbeat settings, its tick mark, the restore plan and the
// switches and removal of its scheduled and long-cycle tasks. Each change
// runs under the store lock, keeps the job definitions in step where tasks
// change, and answers "状态锁已损坏" when the lock is broken.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Switched on and ticking from now; the maintenance time is set ten minutes
// ahead only when unset; "intervalMinutes", "maxAutomationPerTick" (integers)
// and "heartbeatEnabled" (while the heartbeat is an object) are taken from
// the payload. Answers the runner status JSON.
Result<Json> mark_torvane_runner_started(AppState& state, const Json& payload);
// Switched off and not ticking; answers the runner status JSON.
Result<Json> mark_torvane_runner_stopped(AppState& state);
// The limits and, while the heartbeat is an object, the four heartbeat
// settings from the payload; no range is enforced. Answers the status JSON.
Result<Json> apply_torvane_runner_config(AppState& state, const Json& payload);
// `lastTickAt` becomes now; answers the status JSON.
Result<Json> touch_torvane_runner_tick(AppState& state);

struct TorvaneRestorePlan {
  bool run = false;   // enabled, and ticking or holding a task
  bool mark = false;  // enabled, not ticking, holding a task
};
Result<TorvaneRestorePlan> read_torvane_runner_restore_plan(const AppState& state);
// Sets `isTicking` while the runner is enabled and not ticking yet.
Status mark_torvane_runner_ticking(AppState& state);

// Removing a task and switching one on or off ({success: true}; an unknown id
// changes nothing and still succeeds). Switching on clears the task's last
// error and its definition's cooldown.
Result<Json> remove_torvane_scheduled_task(AppState& state, const std::string& task_id);
Result<Json> remove_torvane_long_cycle_task(AppState& state, const std::string& task_id);
Result<Json> set_torvane_scheduled_task_enabled(AppState& state, const std::string& task_id, bool enabled);
Result<Json> set_torvane_long_cycle_task_enabled(AppState& state, const std::string& task_id, bool enabled);

}  // namespace zarvo
