// The provider body of a video generation request.
#pragma once

#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The body sent to `endpoint` for `model` (prompt, size, seconds, count,
// audio and the request's media references), or a reference's error.
Result<Json> build_video_generation_body(std::string_view endpoint, std::string_view model, const Json& request);

}  // namespace zarvo
