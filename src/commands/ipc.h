// The window's general commands: `ipc_invoke` (request and answer through
// the channel dispatcher, run on the blocking pool and awaited) and
// `ipc_send` (the chat turn channels: "chat:send-message", "ai:start-chat"
// and "wander:brainstorm" start a detached task and answer null at once; the
// other chat channels run the chat handler on the blocking pool). The four
// forwarding commands ask one router for one fixed channel.
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> ipc_invoke(AppState& state, const std::string& channel, const Json& payload);
Result<Json> ipc_send(AppState& state, const std::string& channel, const Json& payload);

Result<Json> tasks_list(AppState& state, const Json& payload);
Result<Json> tasks_create(AppState& state, const Json& payload);
Result<Json> tasks_patch(AppState& state, const Json& payload);
Result<Json> session_bridge_create_session(AppState& state, const Json& payload);

// The body of the detached task (run inline by tests).
void run_ipc_send_detached(AppState& state, const std::string& channel, const Json& payload);
// "wander:result"'s request id: options.requestId when it is text, else "".
std::string wander_request_id(const Json& payload);

}  // namespace zarvo
