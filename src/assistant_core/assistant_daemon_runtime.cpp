// Making the daemon runtime of a state on first use.
#include "assistant_core/assistant_daemon_runtime.h"

#include <mutex>

namespace zarvo {

AssistantDaemonRuntime& assistant_daemon_runtime(const AppState& state) {
  static std::mutex making;
  std::lock_guard lock(making);
  if (!state.assistant_daemon) state.assistant_daemon = std::make_shared<AssistantDaemonRuntime>();
  return *state.assistant_daemon;
}

}  // namespace zarvo
