// Filling routes that have no model with the official service's default
// models, while the user is signed in to the official account.
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// True when some of the 13 routes has no model in its route object or its
// legacy settings key.
bool routes_lack_model(const Json& settings);
// Changes the settings in place; answers whether it changed them.
Result<bool> apply_official_default_models(Json& settings);
// Runs the above on a copy of the stored settings and stores, saves and
// announces ("settings:updated" when `emit`) a change.
Result<bool> refresh_official_default_models(AppState& state, const std::string& source, bool emit = true);

}  // namespace zarvo
