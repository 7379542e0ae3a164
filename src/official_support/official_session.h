// The official session record in the settings: turning a sign-in or refresh
// reply into the session object, storing it as the current session and as the
// entry of its realm, reading it back, and the small questions asked of it
// (access token, API key, pending WeChat sign-in). Also the readers of JSON
// web tokens and epoch times the expiry rules use.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"
#include "official_support/official_realm.h"
#include "official_support/session_tokens.h"

namespace zarvo {

inline constexpr const char* kOfficialSourceId = "zarvo_official_auto";
inline constexpr const char* kOfficialPresetId = "zarvo-official";
inline constexpr const char* kSessionMissingAccessToken = "登录结果缺少 access_token";

// The session of a sign-in or refresh reply (its "auth_payload", else its
// unwrapped data), or kSessionMissingAccessToken.
Result<Json> session_from_auth_response(const Json& reply);
// Stores the session as the current one and as the entry of the realm in
// force (with realm, realmLabel and baseUrl set on it); without a session,
// clears the current one and the realm's entry. The realm and base URL
// settings are left alone; settings that are no object are left alone.
void save_auth_session(Json& settings, const std::optional<Json>& session);
// The current session: "zarvo_auth_session_json", else the realm's entry of
// "zarvo_auth_sessions_json", else that map's only entry; always an object.
std::optional<Json> load_auth_session(const Json& settings);
// The per-realm sessions; empty when unset or unreadable.
std::map<std::string, Json> read_realm_sessions(const Json& settings);
// The current session's "accessToken" / "apiKey", trimmed, when not blank.
std::optional<std::string> official_session_access_token(const Json& settings);
std::optional<std::string> official_session_api_key(const Json& settings);
// The pending WeChat sign-in object of "zarvo_auth_wechat_login_json".
std::optional<Json> read_wechat_login_state(const Json& settings);

}  // namespace zarvo
