// The store closure behind "runtime:fork-session": the session and its
// messages copied into a new session.
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// {"success": true, "sessionId", "forkedSessionId"}, or {"success": false,
// "error": "会话不存在"}; a save is scheduled either way.
Result<Json> fork_runtime_session(AppState& state, const std::string& session_id);

// The channel body: "sessionId" trimmed (the empty text when missing).
Result<Json> runtime_fork_session(AppState& state, const Json& payload);

}  // namespace zarvo
