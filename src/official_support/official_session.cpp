// The official session record: made from sign-in replies, stored per realm,
// read back.
#include "official_support/official_session.h"

#include <algorithm>
#include <limits>

#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "logging/redaction_registry.h"
#include "official_support/official_api.h"

namespace zarvo {

namespace {

// snake_case first, then camelCase; a member counts when it is a non-blank text.
std::optional<std::string> payload_text(const Json& payload, std::string_view snake, std::string_view camel) {
  return first_payload_text(payload, {snake, camel});
}

const Json* first_present(const Json& object, std::string_view first, std::string_view second) {
  if (const Json* v = find_member(object, first)) return v;
  return find_member(object, second);
}

std::optional<int64_t> reply_expiry(const Json& payload, const std::string& access_token, int64_t now) {
  if (const Json* stamp = first_present(payload, "expires_at", "expiresAt")) return parse_epoch_number(*stamp);
  if (const Json* life = first_present(payload, "expires_in", "expiresIn");
      life && life->is_number_integer() && (life->is_number_unsigned() || life->get<int64_t>() >= 1)) {
    // A lifetime past any real one saturates instead of wrapping around.
    uint64_t seconds = life->is_number_unsigned() ? life->get<uint64_t>() : uint64_t(life->get<int64_t>());
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    if (seconds >= uint64_t(kMax - now) / 1000) return kMax;
    return now + int64_t(seconds) * 1000;
  }
  return jwt_expiry(access_token);
}

}  // namespace

Result<Json> session_from_auth_response(const Json& reply) {
  Json payload =
      reply.is_object() && reply.contains("auth_payload") ? reply["auth_payload"] : unwrap_response_data(reply);
  auto access = payload_text(payload, "access_token", "accessToken");
  if (!access) return Error{kSessionMissingAccessToken};
  int64_t created = std::max<int64_t>(now_millis(), 0);
  int64_t updated = std::max<int64_t>(now_millis(), 0);
  auto expiry = reply_expiry(payload, *access, created);
  const Json* user = find_member(payload, "user");
  Json session = {{"accessToken", *access},
                  {"refreshToken", payload_text(payload, "refresh_token", "refreshToken").value_or("")},
                  {"tokenType", payload_text(payload, "token_type", "tokenType").value_or("Bearer")},
                  {"expiresAt", expiry ? Json(*expiry) : Json(nullptr)},
                  {"apiKey", payload_text(payload, "api_key", "apiKey").value_or("")},
                  {"user", user ? *user : Json(nullptr)},
                  {"createdAt", created},
                  {"updatedAt", updated}};
  register_secrets_in(session);
  return session;
}

void save_auth_session(Json& settings, const std::optional<Json>& session) {
  OfficialRealm realm = resolve_official_realm(settings);
  std::string base_url = resolve_official_base_url(settings);
  std::map<std::string, Json> sessions = read_realm_sessions(settings);
  if (!settings.is_object()) return;
  if (session) {
    Json copy = *session;
    if (copy.is_object()) {
      copy["realm"] = realm;
      copy["realmLabel"] = official_realm_label(realm);
      copy["baseUrl"] = base_url;
      register_secrets_in(copy);
    }
    sessions[realm] = copy;
    settings[settings_key::kAuthSession] = json_compact_text(copy);
  } else {
    sessions.erase(realm);
    settings[settings_key::kAuthSession] = "";
  }
  Json map = Json::object();
  for (auto& [name, value] : sessions) map[name] = std::move(value);
  settings[settings_key::kAuthSessions] = json_compact_text(map);
}

std::optional<Json> load_auth_session(const Json& settings) {
  if (auto session = parse_json_setting(settings, settings_key::kAuthSession); session && session->is_object()) {
    register_secrets_in(*session);
    return session;
  }
  std::map<std::string, Json> sessions = read_realm_sessions(settings);
  const Json* found = nullptr;
  if (auto it = sessions.find(resolve_official_realm(settings)); it != sessions.end()) found = &it->second;
  else if (sessions.size() == 1) found = &sessions.begin()->second;
  if (!found || !found->is_object()) return std::nullopt;
  register_secrets_in(*found);
  return *found;
}

std::map<std::string, Json> read_realm_sessions(const Json& settings) {
  std::map<std::string, Json> out;
  auto map = parse_json_setting(settings, settings_key::kAuthSessions);
  if (!map || !map->is_object()) return out;
  for (auto it = map->begin(); it != map->end(); ++it) out.emplace(it.key(), it.value());
  return out;
}

std::optional<std::string> official_session_access_token(const Json& settings) {
  auto session = load_auth_session(settings);
  if (!session) return std::nullopt;
  return json_non_empty_string(*session, "accessToken");
}

std::optional<std::string> official_session_api_key(const Json& settings) {
  auto session = load_auth_session(settings);
  if (!session) return std::nullopt;
  return json_non_empty_string(*session, "apiKey");
}

std::optional<Json> read_wechat_login_state(const Json& settings) {
  auto state = parse_json_setting(settings, settings_key::kAuthWechatLogin);
  if (!state || !state->is_object()) return std::nullopt;
  return state;
}

}  // namespace zarvo
