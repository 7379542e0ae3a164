// Ending the official login: the user's sign-out and the front end's clearing
// of the stored session.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "zarvo-auth:logout": removes the session and everything tied to it from
// the settings, resets the auth runtime; {"success": true, "routing":
// {"cleared": true}}, also when nobody was signed in.
Result<Json> zarvo_auth_logout(AppState& state, const Json& payload);
// "official:auth:clear-session": the same removal from the settings, the
// runtime following through the settings update; {"success": true}.
Result<Json> official_auth_clear_session(AppState& state, const Json& payload);

}  // namespace zarvo
