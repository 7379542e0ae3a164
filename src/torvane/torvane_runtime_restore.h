// Restoring the torvane agent at start-up: its profile folder with the default
// documents, and its runtime. Neither is built yet: each answers that it is
// not available.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// Fails with "torvane profile not available".
Status ensure_torvane_profile();
// Fails with "torvane runtime not available".
Status restore_torvane_runtime(AppState& state);

}  // namespace zarvo
