// The media runtime's start-up answer while it is not built.
#include "media/media_runtime_restore.h"

namespace zarvo {

Status restore_media_runtime(AppState&) { return Error{"media runtime not available"}; }

}  // namespace zarvo
