// The manuscripts view's layout document, "manuscript-layouts.json" in the
// workspace root, saved and answered whole.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> manuscripts_get_layout(AppState& state, const Json& payload);
Result<Json> manuscripts_save_layout(AppState& state, const Json& payload);

}  // namespace zarvo
