// The session channels that need no sign-in request: storing a session given
// by the front end, switching the realm, asking for a background refresh of
// the account data and the bootstrap that reconciles the stored login with
// the service.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "official:auth:set-session": the payload's "session" member (whatever its
// type), else the whole payload, becomes the current session;
// {"success": true, "session": that value}.
Result<Json> official_auth_set_session(AppState& state, const Json& payload);
// "zarvo-auth:set-realm": refused while signed in; {"success", "activeRealm",
// "realms", "session"}.
Result<Json> zarvo_auth_set_realm(AppState& state, const Json& payload);
// "zarvo-auth:refresh": starts the background refresh unless one runs and
// answers at once; {"success": false, "error": "官方账号未登录"} without a login.
Result<Json> zarvo_auth_refresh(AppState& state, const Json& payload);
// "zarvo-auth:bootstrap" (the payload's "reason", "manual" when absent) and
// "zarvo-auth:get-session" (reason "get-session").
Result<Json> zarvo_auth_bootstrap(AppState& state, const Json& payload);
Result<Json> zarvo_auth_get_session(AppState& state, const Json& payload);

}  // namespace zarvo
