// Starting, stopping and reconfiguring the assistant daemon: its listener,
// its sidecar and the record that reports them. The store lock, the
// listener lock and the sidecar lock are never held together.
#pragma once

#include <optional>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Merges a configuration payload into the record (channel values replaced
// whole, a masked secret keeps the stored one); with `start` it also marks
// the record as starting. The status view after the change.
Result<Json> apply_daemon_config(AppState& state, const Json& payload, bool start);

// Starts the listener and the sidecar from the stored record; none when the
// daemon is disabled, or when `restore` is set and `autoStart` is off.
Result<std::optional<Json>> start_assistant_daemon(AppState& state, bool restore);

// The stop: listener, sidecar, then the record. The status view after it.
Result<Json> stop_assistant_daemon(AppState& state);

// The status view of the stored record.
Result<Json> get_daemon_status(AppState& state);

// At the program's end: the sidecar is ended and the listener closed; the
// record is left as it is, so the next start-up restores the daemon.
void end_assistant_daemon_at_exit(AppState& state);

// The token file of the state's data folder (made on first use).
Result<std::string> daemon_access_token(AppState& state);
// A new token, which the running listener checks from now on.
Result<std::string> rotate_daemon_access_token(AppState& state);

}  // namespace zarvo
