// Whether the torvane runner has been started: true while its scheduler
// loops run.
#pragma once

#include "app_state/app_state.h"

namespace zarvo {

bool torvane_runtime_started(const AppState& state);

}  // namespace zarvo
