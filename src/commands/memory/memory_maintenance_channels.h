// The memory maintenance channels.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "memory:maintenance-status": the status file's object, else the one the
// settings keep, else the default status.
Result<Json> memory_maintenance_status(AppState& state, const Json& payload);
// "memory:maintenance-run": a pass with the reason "manual"; its completed
// status or skipped outcome, else its error.
Result<Json> memory_maintenance_run(AppState& state, const Json& payload);

}  // namespace zarvo
