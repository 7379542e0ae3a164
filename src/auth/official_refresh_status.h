// Whether a background refresh of the official service's cached data runs
// (the flag that refresh sets when it starts and clears when it ends), and
// the wait of a call that needs what the running refresh brings.
#pragma once

#include <chrono>
#include <functional>

#include "app_state/app_state.h"
#include "official_support/official_api.h"

namespace zarvo {

bool official_refresh_inflight(const AppState& state);

// The longest a refresh takes: its requests one after another (a renewal
// of the session, the profile, the points, the model list with one renewal
// on the way, the usage records), each at its own time limit.
inline constexpr std::chrono::seconds kOfficialRefreshLongest{6 * kOfficialRequestTimeoutSeconds};

// Waits while a refresh runs, at most `limit`, asking `stop` (when given)
// between looks; true when none runs any more (whatever a refresh brought
// is in the store), false when the limit passed or `stop` answered true.
bool wait_for_official_refresh(const AppState& state, std::chrono::milliseconds limit,
                               const std::function<bool()>& stop = {});

}  // namespace zarvo
