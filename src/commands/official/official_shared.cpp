// The official-account commands' shared readers, writers and trace lines.
#include "commands/official/official_shared.h"

#include <algorithm>
#include <limits>
#include <map>

#include "app_state/settings_keys.h"
#include "commands/official/official_records.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/time_ids.h"
#include "logging/host_log.h"
#include "official_support/account_caches.h"
#include "official_support/json_integer.h"
#include "official_support/official_realm.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

constexpr char kLoginStateGone[] = "登录态已失效";
constexpr int64_t kUnknownIssueAgeMs = 900'000;
constexpr int64_t kShortestRenewalWindowMs = 60'000;
constexpr int64_t kLongestRenewalWindowMs = 300'000;

std::optional<std::string> session_text(const Json& settings, std::string_view camel, std::string_view snake) {
  auto session = load_auth_session(settings);
  if (!session || !session->is_object()) return std::nullopt;
  if (auto text = json_non_empty_string(*session, camel)) return text;
  return json_non_empty_string(*session, snake);
}

int64_t saturating_sub(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out))
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return out;
}

}  // namespace

void log_official_auth_text(const AppState& state, std::string_view event, std::string_view detail) {
  std::string line = "[official-auth] ";
  line.append(event);
  line += ' ';
  line.append(detail);
  log_trace(state, line);
}

void log_official_auth_line(const AppState& state, std::string_view event, std::string detail) {
  log_official_auth_text(state, event, detail);
}

std::optional<std::string> current_access_token(const Json& settings) {
  return session_text(settings, "accessToken", "access_token");
}

std::optional<std::string> current_refresh_token(const Json& settings) {
  return session_text(settings, "refreshToken", "refresh_token");
}

bool has_official_login(const Json& settings) {
  return current_access_token(settings).has_value() || current_refresh_token(settings).has_value();
}

Json session_user_object(const Json& settings) {
  auto session = load_auth_session(settings);
  if (!session || !session->is_object()) return Json::object();
  auto it = session->find("user");
  return it == session->end() ? Json::object() : *it;
}

Json current_points_record(const Json& settings) {
  if (auto cached = read_cached_points(settings))
    if (auto record = normalize_points_record(*cached)) return *record;
  Json from_session = session_points_record(settings);
  if (auto record = normalize_points_record(from_session)) return *record;
  return from_session;
}

std::string official_error_message(const Json& reply) {
  static constexpr std::string_view kKeys[] = {"message", "error", "msg", "detail", "reason"};
  if (!reply.is_object()) return kLoginStateGone;
  for (auto key : kKeys)
    if (auto text = json_non_empty_string(reply, key)) return output_excerpt(*text);
  if (auto data = reply.find("data"); data != reply.end() && data->is_object())
    for (auto key : kKeys)
      if (auto text = json_non_empty_string(*data, key)) return output_excerpt(*text);
  return kLoginStateGone;
}

void set_session_api_key(Json& session, std::string_view key) {
  std::string trimmed = trim_text(key);
  if (trimmed.empty() || !session.is_object()) return;
  session["apiKey"] = trimmed;
  session["updatedAt"] = now_millis();
}

bool official_session_needs_refresh_at(const Json& settings, int64_t now_ms) {
  auto session = load_auth_session(settings);
  if (!session) return false;
  bool has_access = current_access_token(settings).has_value();
  bool has_refresh = current_refresh_token(settings).has_value();
  if (!has_access) return has_refresh;
  if (!has_refresh) return false;
  auto expires_at = json_field_i64(*session, "expiresAt");
  // A stored expiry of 0 (or below) means the expiry is not known; reading it
  // as "long past" would renew before every request, forever.
  if (!expires_at || *expires_at <= 0) return false;
  int64_t issued_at = saturating_sub(now_ms, kUnknownIssueAgeMs);
  for (const char* key : {"createdAt", "updatedAt"}) {
    const Json* member = find_member(*session, key);
    if (!member) continue;
    if (auto value = json_to_i64(*member)) issued_at = *value;
    break;
  }
  int64_t window = std::clamp<int64_t>(saturating_sub(*expires_at, issued_at) / 5, kShortestRenewalWindowMs,
                                       kLongestRenewalWindowMs);
  return now_ms >= saturating_sub(*expires_at, window);
}

bool official_session_needs_refresh(const Json& settings) {
  return official_session_needs_refresh_at(settings, now_millis());
}

void sync_official_source_settings(Json& settings) {
  std::string key = official_session_api_key(settings).value_or("");
  std::string root = resolve_official_base_url(settings);
  if (auto sources = parse_json_setting(settings, settings_key::kAiSources); sources && sources->is_array()) {
    bool changed = false;
    for (Json& source : *sources) {
      if (!source.is_object() || !source.contains("id") || source["id"] != kOfficialSourceId) continue;
      source["apiKey"] = key;
      source["baseURL"] = root;
      changed = true;
    }
    if (changed) put_json_list_text(settings, settings_key::kAiSources, sources->get<std::vector<Json>>());
  }
  if (!settings.is_object()) return;
  settings[settings_key::kApiKey] = key;
  settings[settings_key::kVideoApiKey] = key;
  settings[settings_key::kApiEndpoint] = root;
}

Status switch_official_realm(Json& settings, std::string_view realm_text) {
  if (has_official_login(settings)) return Error{"切换账号区前请先退出当前账号"};
  OfficialRealm realm = parse_official_realm(realm_text);
  if (realm.empty()) return Error{"未知账号区"};
  std::string root = official_api_root_for(realm == "global" ? kOfficialHostGlobal : kOfficialHostCn);
  // The realm starts without a session: an entry stored for it earlier
  // belongs to a sign-in the user has since left.
  std::map<std::string, Json> sessions = read_realm_sessions(settings);
  sessions.erase(realm);
  if (settings.is_object()) {
    settings[settings_key::kOfficialRealm] = realm;
    settings[settings_key::kOfficialBaseUrl] = root;
    settings[settings_key::kAuthSession] = "";
    put_json_value_text(settings, settings_key::kAuthSessions, Json(sessions));
    settings[settings_key::kAuthPoints] = "";
    settings[settings_key::kAuthCallRecords] = "[]";
    settings[settings_key::kAuthWechatLogin] = "";
    settings[settings_key::kOfficialModels] = "[]";
  }
  sync_official_source_settings(settings);
  return ok_status();
}

}  // namespace zarvo
