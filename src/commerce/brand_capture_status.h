// What the browser capture plug-in is told of the brand workspace: whether
// the primary brand is set up, what the database holds for it and what the
// plug-in may offer. Only reads: the primary brand is never created here.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> brand_workspace_capture_status(AppState& state);

}  // namespace zarvo
