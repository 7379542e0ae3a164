// Starting the assistant daemon (at start-up with `restore` set). The daemon
// is not built yet: it answers "assistant daemon not available".
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The daemon's status after the start.
Result<Json> start_assistant_daemon(AppState& state, bool restore);

}  // namespace zarvo
