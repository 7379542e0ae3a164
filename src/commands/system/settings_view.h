// "db:get-settings" and the model configuration summary carried by feedback
// reports (no keys, no endpoints).
#pragma once

#include <optional>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The settings as the settings pages show them; `mask_secrets` for callers
// outside the window.
Result<Json> read_settings_view(const AppState& state, bool mask_secrets);
std::optional<Json> ai_source_summary(const Json& source);
Json model_config_summary(const Json& settings);

}  // namespace zarvo
