// The heartbeat of a running execution: every interval it stamps the
// execution's `lastHeartbeatAt` while the execution is leased or running, so
// the expiry knows the run is alive.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

struct ExecutionHeartbeatHandle {
  std::shared_ptr<std::atomic<bool>> stop;
};

inline constexpr std::chrono::milliseconds kExecutionHeartbeatInterval{5000};

// Starts stamping the execution every interval; never waits, never fails.
ExecutionHeartbeatHandle start_execution_heartbeat(AppState& state, const std::string& execution_id,
                                                   std::chrono::milliseconds interval = kExecutionHeartbeatInterval);

// Ends the heartbeat; a stamp under way finishes first.
void stop_execution_heartbeat(ExecutionHeartbeatHandle& handle);

// Stamps the first execution with this id when it is leased or running;
// answers whether it did.
Result<bool> record_execution_heartbeat(AppState& state, const std::string& execution_id, const std::string& now);

}  // namespace zarvo
