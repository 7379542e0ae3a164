// The start-up migration's channel bodies ("app:startup-migration-start" and
// "app:startup-migration-status"). The migration itself belongs to the
// start-up sequence, which this build does not carry yet.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Both fail with "startup migration is not available in this build" until
// the migration is built; the payload is not read.
Result<Json> begin_startup_migration(AppState& state, const Json& payload);
Result<Json> get_startup_migration_status(AppState& state, const Json& payload);

}  // namespace zarvo
