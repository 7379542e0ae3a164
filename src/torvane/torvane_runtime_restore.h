// Restoring the torvane agent at start-up: its profile folder with the default
// documents, and its runtime. The profile is not built yet and answers that it
// is not available.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// Fails with "torvane profile not available".
Status ensure_torvane_profile();
// Starts the scheduler's loops when the runner is enabled and either ticking
// or holding a task, unless they run already; otherwise starts nothing.
Status restore_torvane_runtime(AppState& state);

}  // namespace zarvo
