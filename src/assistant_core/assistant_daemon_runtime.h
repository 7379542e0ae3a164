// What the running daemon holds in memory: its listener (with the host and
// port it was started for, and the token its routes check) and its sidecar
// child process, each behind its own lock. Neither lock is ever held with
// the store lock or with the other.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "assistant_core/daemon_listener.h"
#include "assistant_core/daemon_routes.h"
#include "core/lock.h"
#include "helpers/owned_fd.h"

namespace zarvo {

struct RunningDaemonListener {
  std::string host;
  int64_t port = 0;
  // The port the system gave (the same as `port` unless that was 0).
  int bound_port = 0;
  std::shared_ptr<DaemonListener> listener;
};

struct RunningSidecar {
  pid_t pid = 0;
  // Keeps the pinned copy of its code while it runs.
  std::shared_ptr<const OwnedFd> hold;
};

struct AssistantDaemonRuntime {
  Guarded<std::optional<RunningDaemonListener>> listener{"assistant runtime lock 已损坏"};
  Guarded<std::optional<RunningSidecar>> sidecar{"assistant sidecar lock 已损坏"};
  // The token the routes check; a rotation replaces it while the daemon runs.
  std::shared_ptr<DaemonTokenCell> token = std::make_shared<DaemonTokenCell>();
};

// The state's daemon runtime, made on first use.
AssistantDaemonRuntime& assistant_daemon_runtime(const AppState& state);

}  // namespace zarvo
