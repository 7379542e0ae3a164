// The provider body of a video generation request: the common keys, the
// official service's resolution and duration, and the media references of
// the generation mode under the keys different providers read them by.
#pragma once

#include <string_view>

#include "core/result.h"
#include "json/json_write.h"
#include "media_providers/reference_media.h"

namespace zarvo {

// `gate` admits the local files a reference may send out; without it every
// local reference is refused.
Result<Json> build_video_generation_body(std::string_view endpoint, std::string_view model, const Json& request,
                                         const ReferenceFileGate& gate);
Result<Json> build_video_generation_body(std::string_view endpoint, std::string_view model, const Json& request);

}  // namespace zarvo
