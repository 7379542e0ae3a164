// The torvane runner's status for the front end, with the lazy load of the
// active space's folder that precedes it. Neither is built yet: both answer
// "not available".
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

Status ensure_torvane_workspace_loaded(AppState& state);
Result<Json> torvane_runner_status_view(const AppState& state);

}  // namespace zarvo
