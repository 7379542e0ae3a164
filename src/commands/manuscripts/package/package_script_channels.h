// A package's state and script: read, update and the user's confirmation.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> manuscripts_get_package_state(AppState& state, const Json& payload);
Result<Json> manuscripts_get_package_script_state(AppState& state, const Json& payload);
Result<Json> manuscripts_update_package_script(AppState& state, const Json& payload);
Result<Json> manuscripts_confirm_package_script(AppState& state, const Json& payload);

}  // namespace zarvo
