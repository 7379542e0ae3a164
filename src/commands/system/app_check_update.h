// "app:check-update": the channel body over the update check.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Reads the boolean member `force` (anything else counts as false) and runs
// the process-wide update check.
Result<Json> app_check_update(AppState& state, const Json& payload);

}  // namespace zarvo
