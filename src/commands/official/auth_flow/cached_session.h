// The stored official session and its user, read from the store without a
// request to the service.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// {"success": true, "session": the current session object or null}; the
// body of "zarvo-auth:get-session-cached" and "official:auth:get-session".
Result<Json> cached_session_reply(AppState& state, const Json& payload = nullptr);
// {"success": true, "user": the session's user, or {} without one}; the body
// of "zarvo-auth:me".
Result<Json> cached_user_reply(AppState& state, const Json& payload = nullptr);

}  // namespace zarvo
