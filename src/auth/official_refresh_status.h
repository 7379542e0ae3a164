// Whether a background refresh of the official service's cached data runs.
// The refresh is not built yet, so none ever runs.
#pragma once

#include "app_state/app_state.h"

namespace zarvo {

bool official_refresh_inflight(const AppState& state);

}  // namespace zarvo
