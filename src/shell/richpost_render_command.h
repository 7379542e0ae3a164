// The window command "render_richpost_pages": the named page files of a
// post package drawn by the desktop's page renderer, each as a 1080 × 1440
// PNG in Base64. Without a desktop session the renderer answers that it is
// not available.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "shell/window_call.h"

namespace zarvo {

Result<Json> render_richpost_pages_command(AppState& state, const WindowCall& call);

}  // namespace zarvo
