// Closing an agent run whose turn failed: "cancelled" when the error names a
// cancel, "failed" otherwise, with the error as the run's error.
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// A store change; fails only on a broken store lock.
Status close_agent_run_after_error(AppState& state, const std::string& run_id, const std::string& error);

}  // namespace zarvo
