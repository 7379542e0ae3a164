// The runtime task channels "tasks:list", "tasks:get", "tasks:trace",
// "tasks:patch", "tasks:create" and "tasks:cancel": payload reading, one store
// section each (two for a creation, which may ask the model for its route in
// between), and the task-changed event once the lock is released.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> handle_tasks_list(AppState& state, const Json& payload);
Result<Json> handle_tasks_get(AppState& state, const Json& payload);
Result<Json> handle_tasks_trace(AppState& state, const Json& payload);
Result<Json> handle_tasks_patch(AppState& state, const Json& payload);
Result<Json> handle_tasks_create(AppState& state, const Json& payload);
Result<Json> handle_tasks_cancel(AppState& state, const Json& payload);

// "runtime:task-node-changed" for a task's JSON: its current node (else the
// metadata phase, else "task"), status (else "updated"), status text and
// error. Nothing for a value without an id.
void emit_runtime_task_changed(const AppState& app, const Json& task);

}  // namespace zarvo
