// Restoring the torvane agent's runtime at start-up (its profile folder is
// repaired by torvane/profile_folder.h).
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// An enabled runner holding a task but not ticking is marked ticking; the
// scheduler's loops start when the runner is enabled and either ticking or
// holding a task, unless they run already; otherwise nothing starts.
Status restore_torvane_runtime(AppState& state);

// The marking alone, which the start does before it answers (the first calls
// see the runner as restored); the loops are started by a later
// `restore_torvane_runtime`, which looks at the runner again.
Status mark_torvane_runtime_for_restore(AppState& state);

}  // namespace zarvo
