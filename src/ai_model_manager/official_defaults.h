// Filling routes that have no model with the official service's default
// models, while the user is signed in to the official account.
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// When some route has no model and the session has an API key: fetches the
// default models and the model list and repairs the routes with them, in
// place; answers whether the settings changed. Otherwise no request is made.
Result<bool> apply_official_default_models(Json& settings);
// Runs the above on a copy of the stored settings and stores, saves and
// announces ("settings:updated" when `emit`) a change.
Result<bool> refresh_official_default_models(AppState& state, const std::string& source, bool emit = true);

}  // namespace zarvo
