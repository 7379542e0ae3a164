// The torvane runner's status for the front end, with the lazy load of the
// active space's folder that precedes it (not built yet: it answers "not
// available").
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

Status ensure_torvane_workspace_loaded(AppState& state);
// The status view of the store's runner state, built under the store lock
// ("状态锁已损坏" when it is broken).
Result<Json> torvane_runner_status_view(const AppState& state);

}  // namespace zarvo
