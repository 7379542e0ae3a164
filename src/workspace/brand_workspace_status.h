// What the brand workspace tells the knowledge import status about product
// capture. The brand workspace is not built yet: the status answers "brand
// workspace not available".
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The brand workspace's capture status; "brand workspace not available".
Result<Json> brand_workspace_capture_status(const AppState& state);

}  // namespace zarvo
