// The start-up migration's channel bodies ("app:startup-migration-start" and
// "app:startup-migration-status").
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Starts the migration when something is needed and no run is going on, and
// answers the status (all fourteen keys); the payload is not read.
Result<Json> begin_startup_migration(AppState& state, const Json& payload);
// The status as start-up computed it (all fourteen keys, null for absent
// values), or "startup migration lock is poisoned"; the payload is not read.
Result<Json> get_startup_migration_status(AppState& state, const Json& payload);

}  // namespace zarvo
