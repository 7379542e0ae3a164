// "image-gen:generate" and "video-gen:generate": by default a durable media
// job; with a JSON true "runtimeBypass" the work is done inside the call (the
// image generation run, or the video provider's task API: submit, poll,
// download), ending in one store change (the assets and one work item) and
// the media catalog rewritten.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> image_gen_generate(AppState& state, const Json& payload);
Result<Json> video_gen_generate(AppState& state, const Json& payload);

}  // namespace zarvo
