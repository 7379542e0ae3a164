// Whether a background refresh of the official service's cached data runs
// (the flag that refresh sets when it starts and clears when it ends).
#pragma once

#include "app_state/app_state.h"

namespace zarvo {

bool official_refresh_inflight(const AppState& state);

}  // namespace zarvo
