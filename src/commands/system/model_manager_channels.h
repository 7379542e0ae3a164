// "ai-model-manager:snapshot" and "ai-model-manager:resolve": the model
// sources, routes and readiness the model settings page shows.
#pragma once

#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Json map_ai_sources_to_providers(const std::vector<Json>& sources);
Json build_model_manager_snapshot(const Json& settings);
Result<Json> ai_model_manager_snapshot(AppState& state, const Json& payload);
Result<Json> ai_model_manager_resolve(AppState& state, const Json& payload);

}  // namespace zarvo
