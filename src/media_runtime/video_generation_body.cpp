// The provider body of a video generation request.
#include "media_runtime/video_generation_body.h"

namespace zarvo {

Result<Json> build_video_generation_body(std::string_view, std::string_view, const Json&) {
  return Error{"video generation not available"};
}

}  // namespace zarvo
