// The session bridge: callers other than the chat page list, read and create
// chat sessions and run one agent turn in a session, waiting for its answer.
// A turn with a task id is recorded as an agent run.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> send_bridge_message(AppState& state, const Json& payload);
Result<Json> list_bridge_sessions(AppState& state);
Result<Json> get_bridge_session(AppState& state, const Json& payload);
Result<Json> create_bridge_session(AppState& state, const Json& payload);
// The fixed status: the bridge has no listener of its own.
Json session_bridge_status();

// A string member, trimmed; empty when absent, blank or not a string.
std::string bridge_payload_text(const Json& payload, const char* key);

}  // namespace zarvo
