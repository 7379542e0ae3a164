// The VideoRetalk source preparation's answer while it is not built.
#include "media_runtime/video_retalk_source.h"

namespace zarvo {

Result<Json> prepare_video_retalk_source(AppState&, const Json&) { return Error{kVideoRetalkPreparationNotAvailable}; }

}  // namespace zarvo
