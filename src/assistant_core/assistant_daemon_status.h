// What the diagnostics read of the assistant daemon: its listener (with the
// port it is bound to) and its sidecar process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app_state/app_state.h"

namespace zarvo {

struct AssistantListenerInfo {
  std::string host;
  int64_t port = 0;
};

// The running listener, or none.
std::optional<AssistantListenerInfo> assistant_listener_info(const AppState& state);
// Whether a sidecar child process is held.
bool assistant_sidecar_running(const AppState& state);

}  // namespace zarvo
