// Preparing a VideoRetalk reference video (its frame size brought within
// bounds). Not part of this build yet: it answers that it is not available.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kVideoRetalkPreparationNotAvailable = "video retalk preparation not available";

Result<Json> prepare_video_retalk_source(AppState& state, const Json& payload);

}  // namespace zarvo
