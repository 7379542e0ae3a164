// "torvane:runner-status": the status view of the store's torvane runner
// state (its tasks, never its projects), sent to the front end after a change
// to the background tasks.
#pragma once

#include "app_state/app_state.h"

namespace zarvo {

// Builds the view under the store lock (from the texts kept beside the store:
// a view of an unchanged runner is not built again) and emits it; nothing
// when the lock is broken.
void emit_torvane_runner_status(const AppState& state);

}  // namespace zarvo
