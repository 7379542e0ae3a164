// Preparing a VideoRetalk reference video for a job channel, the job side:
// the reference brought within the service's frame bounds by the provider
// side (`media_providers/retalk_provider_source.h`), reading only what the
// file confinement and the attachment folders admit.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "media_providers/retalk_provider_source.h"

namespace zarvo {

Result<Json> prepare_video_retalk_source(AppState& state, const Json& payload);

}  // namespace zarvo
