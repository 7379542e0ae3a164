// The assistant daemon as the diagnostics see it, until the daemon exists.
#include "assistant_core/assistant_daemon_status.h"

namespace zarvo {

std::optional<AssistantListenerInfo> assistant_listener_info(const AppState&) { return std::nullopt; }

bool assistant_sidecar_running(const AppState&) { return false; }

}  // namespace zarvo
