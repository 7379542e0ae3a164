// The bodies of the "torvane:profile:" channels: the profile bundle, a
// document edited by the user, the onboarding's state and turns, the
// initialization form's progress and its completion.
#pragma once

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

Result<Json> get_torvane_profile_bundle(AppState& state, const Json& payload);
Result<Json> handle_profile_update_doc(AppState& state, const Json& payload);
Result<Json> torvane_profile_onboarding_status(AppState& state, const Json& payload);
Result<Json> torvane_profile_onboarding_turn(AppState& state, const Json& payload);
Result<Json> save_torvane_initialization_progress(AppState& state, const Json& payload);
Result<Json> complete_torvane_initialization(AppState& state, const Json& payload);

}  // namespace zarvo
