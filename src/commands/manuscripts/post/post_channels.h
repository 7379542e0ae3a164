// A post package's bindings ("bindings.json") and its platform variants
// ("variants/<platform>.md"), one target per platform.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<std::string> normalize_platform_key(const std::optional<std::string>& platform);

Result<Json> manuscripts_get_post_bindings(AppState& state, const Json& payload);
Result<Json> manuscripts_update_post_bindings(AppState& state, const Json& payload);
Result<Json> manuscripts_read_post_variant(AppState& state, const Json& payload);
Result<Json> manuscripts_save_post_variant(AppState& state, const Json& payload);

}  // namespace zarvo
