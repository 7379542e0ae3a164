// The media runtime as the diagnostics see it, until the runtime exists.
#include "media/media_runtime_status.h"

namespace zarvo {

bool media_runtime_started(const AppState&) { return false; }

Result<Json> media_runtime_diagnostics(const AppState&) { return Error{"media runtime not available"}; }

// Nothing to stop: no media runtime is ever started.
void stop_media_runtime(AppState&) {}

}  // namespace zarvo
