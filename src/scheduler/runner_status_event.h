// "torvane:runner-status": the store's torvane runner state, sent to the
// front end after a change to the background tasks.
#pragma once

#include "app_state/app_state.h"

namespace zarvo {

// Reads the state under the store lock and emits it; nothing when the lock is broken.
void emit_torvane_runner_status(const AppState& state);

}  // namespace zarvo
