// The assistant daemon's start answer while the daemon is not built.
#include "assistant_core/assistant_daemon_start.h"

namespace zarvo {

Result<Json> start_assistant_daemon(AppState&, bool) { return Error{"assistant daemon not available"}; }

}  // namespace zarvo
