// The memory maintenance channels.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "memory:maintenance-status": the status file's object, else the one the
// settings keep, else the default status.
Result<Json> memory_maintenance_status(AppState& state, const Json& payload);

}  // namespace zarvo
