// The daemon's listener and sidecar as the diagnostics see them.
#include "assistant_core/assistant_daemon_status.h"

#include "assistant_core/assistant_daemon_runtime.h"

namespace zarvo {

std::optional<AssistantListenerInfo> assistant_listener_info(const AppState& state) {
  auto info = assistant_daemon_runtime(state).listener.with([](std::optional<RunningDaemonListener>& running) {
    std::optional<AssistantListenerInfo> out;
    if (running) out = AssistantListenerInfo{running->host, running->bound_port};
    return out;
  });
  return info.ok() ? *info : std::nullopt;
}

bool assistant_sidecar_running(const AppState& state) {
  auto running = assistant_daemon_runtime(state).sidecar.with(
      [](std::optional<RunningSidecar>& sidecar) { return sidecar.has_value(); });
  return running.ok() && *running;
}

}  // namespace zarvo
