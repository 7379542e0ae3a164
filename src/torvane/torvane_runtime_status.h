// Whether the torvane runner has been started. The runner is not built yet,
// so no handle is ever held.
#pragma once

#include "app_state/app_state.h"

namespace zarvo {

bool torvane_runtime_started(const AppState& state);

}  // namespace zarvo
