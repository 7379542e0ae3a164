// Restoring the media job runtime at start-up. The runtime is not built yet:
// it answers "media runtime not available".
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

Status restore_media_runtime(AppState& state);

}  // namespace zarvo
