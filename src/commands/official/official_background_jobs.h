// The official account's background jobs that start-up runs: the sign-in
// bootstrap, the pricing refresh and the background refresh of the official
// data. The official account service is not built yet: each answers
// "official account service not available" and starts nothing.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

Status official_auth_bootstrap_task(AppState& state);
Status refresh_official_pricing(AppState& state);
// Starts nothing while a refresh runs; here it never starts one.
Status start_official_background_refresh(AppState& state);

}  // namespace zarvo
