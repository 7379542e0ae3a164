// The bodies of the six "spaces:" channels. A refused request is answered
// {"success": false, "error": text}; other problems fail the call.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> spaces_list(AppState& state, const Json& payload);
Result<Json> spaces_create(AppState& state, const Json& payload);
Result<Json> spaces_rename(AppState& state, const Json& payload);
Result<Json> spaces_switch(AppState& state, const Json& payload);
Result<Json> spaces_delete(AppState& state, const Json& payload);
Result<Json> spaces_onboarding_state(AppState& state, const Json& payload);

}  // namespace zarvo
