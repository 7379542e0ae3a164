// "db:get-settings": the channel bodies over the settings view, for the
// window and for callers outside it.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The settings as the settings pages show them; the payload is not read.
Result<Json> db_get_settings(AppState& state, const Json& payload);
// The same view with every secret masked, for callers outside the window.
Result<Json> db_get_settings_for_outside(AppState& state, const Json& payload);

}  // namespace zarvo
