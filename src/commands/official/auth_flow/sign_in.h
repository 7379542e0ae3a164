// Signing in to the official service: by SMS code (also as a registration)
// and by a WeChat authorization code, and the login completion that stores
// the service's answer as the current session.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// How one sign-in flow names itself: in the trace line, to the auth
// generation and as the source of the settings update.
struct LoginFlowNames {
  std::string_view mode;
  std::string_view generation_reason;
  std::string_view update_source;
};

// Turns the service's answer into the current session of `settings` (a copy
// as read from the store, `as_read` being that copy untouched), makes sure of
// the account's API key and of the official model source, advances the auth
// generation and commits the copy; the stored session on success. Nothing is
// stored when any step fails.
Result<Json> complete_official_login(AppState& state, const Json& as_read, Json settings, const Json& answer,
                                     const LoginFlowNames& names);

// The service's own reason when a sign-in reply refuses (a status outside
// 2xx, or "success": false) and carries no access token: the first message
// the error reader finds. Nothing when the reply is not a refusal, or names
// no reason of its own; the login completion then reports the missing token.
std::optional<std::string> sign_in_refusal_text(int status, const Json& body);

// "zarvo-auth:login-sms", "zarvo-auth:register-sms", "zarvo-auth:login-wechat-code".
Result<Json> zarvo_auth_login_sms(AppState& state, const Json& payload);
Result<Json> zarvo_auth_register_sms(AppState& state, const Json& payload);
Result<Json> zarvo_auth_login_wechat_code(AppState& state, const Json& payload);

}  // namespace zarvo
