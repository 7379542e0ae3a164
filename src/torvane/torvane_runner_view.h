// The torvane runner's status for the front end.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// The status view of the store's runner state, built under the store lock
// ("状态锁已损坏" when it is broken).
Result<Json> torvane_runner_status_view(const AppState& state);

}  // namespace zarvo
