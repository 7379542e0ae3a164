// Small readers and writers that the official-account commands share: the
// session's tokens and user, the sign-in test, the points record in force,
// the error text of a service reply, the key of a session, the realm switch,
// the renewal test and the "[official-auth] " trace lines. None takes a lock
// or sends a request; only the trace writers reach the log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// "[official-auth] <event> <detail>" through the trace log. Callers never
// put a token or key into the detail; the log's redaction is the backstop.
void log_official_auth_text(const AppState& state, std::string_view event, std::string_view detail);
void log_official_auth_line(const AppState& state, std::string_view event, std::string detail);

// The current session's "accessToken", else "access_token", trimmed; none
// when absent or blank.
std::optional<std::string> current_access_token(const Json& settings);
// The same with "refreshToken", else "refresh_token".
std::optional<std::string> current_refresh_token(const Json& settings);
// An access token, else a refresh token, is present.
bool has_official_login(const Json& settings);

// The session's "user" whatever its type; {} without a session or member.
Json session_user_object(const Json& settings);
// The cached points record, else the one carried by the session's user.
Json current_points_record(const Json& settings);

// The first non-blank text of "message", "error", "msg", "detail", "reason",
// then of the same inside an object "data"; "登录态已失效" otherwise.
std::string official_error_message(const Json& reply);

// Sets "apiKey" (trimmed) and "updatedAt" (now, ms) of a session object; a
// blank key or a session that is no object leaves it unchanged.
void set_session_api_key(Json& session, std::string_view key);

// Whether the access token is due for renewal at `now_ms`: a fifth of its
// lifetime before expiry, at least one and at most five minutes. A session
// whose "expiresAt" is missing, unreadable or not positive has no known
// expiry and is never due while it holds an access token.
bool official_session_needs_refresh_at(const Json& settings, int64_t now_ms);
bool official_session_needs_refresh(const Json& settings);

// Keeps the built-in official model source and the flat endpoint and key
// settings in step with the session's key and the API root in force.
void sync_official_source_settings(Json& settings);

// Moves the settings to another realm: its API root, no session of it, the
// realm's caches emptied. Refused while a token is present.
Status switch_official_realm(Json& settings, std::string_view realm);

}  // namespace zarvo
