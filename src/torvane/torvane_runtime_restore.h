// Restoring the torvane agent's runtime at start-up. The runtime is not built
// yet: it answers that it is not available.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// Fails with "torvane runtime not available".
Status restore_torvane_runtime(AppState& state);

}  // namespace zarvo
