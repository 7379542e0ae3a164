// Official login renewal.
#include "commands/official/official_refresh.h"

#include <atomic>
#include <mutex>

#include "app_state/app_state.h"
#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "http_utils/curl_json.h"
#include "http_utils/http_helpers.h"
#include "logging/host_log.h"
#include "logging/redaction_registry.h"
#include "auth/auth_cache_file.h"
#include "commands/official/official_shared.h"
#include "official_support/official_api.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

std::atomic<uint64_t> g_auth_generation{1};
std::mutex g_refresh_lock;

constexpr uint64_t kRefreshTimeoutSeconds = 15;

bool missing_or_blank(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null() || (it->is_string() && trim_text(it->get<std::string>()).empty());
}

// The renewed session: the answer's data, completed from the previous one.
Result<Json> session_from_refresh_answer(const Json& answer, const Json& previous) {
  Json data = unwrap_response_data(answer);
  if (!data.is_object() || !first_payload_text(data, {"accessToken", "access_token"}))
    return Error{"登录结果缺少 access_token"};
  Json session = data;
  if (auto token = json_non_empty_string(data, "access_token"); token && !data.contains("accessToken"))
    session["accessToken"] = *token;
  if (auto token = json_non_empty_string(data, "refresh_token"); token && !data.contains("refreshToken"))
    session["refreshToken"] = *token;
  if (previous.is_object()) {
    if (missing_or_blank(session, "user") && previous.contains("user")) session["user"] = previous["user"];
    for (const char* key : {"refreshToken", "apiKey", "tokenType", "expiresAt", "createdAt"}) {
      if (missing_or_blank(session, key) && previous.contains(key)) session[key] = previous[key];
    }
  }
  int64_t now = now_millis();
  session["updatedAt"] = now < 0 ? 0 : now;
  return session;
}

Status store_session(AppState& state, Json& settings, const Json& session) {
  register_secrets_in(session);
  std::string text = json_compact_text(session);
  settings[settings_key::kAuthSession] = text;
  auto stored = change_app_settings(state, [&](Json& stored_settings, bool&) -> Result<Json> {
    stored_settings[settings_key::kAuthSession] = text;
    return Json();
  });
  if (!stored.ok()) return Error{stored.error()};
  g_auth_generation.fetch_add(1);
  follow_settings_in_auth_cache(state.store_path, settings);
  return ok_status();
}

}  // namespace

Result<uint64_t> current_auth_generation() { return g_auth_generation.load(); }

Result<std::optional<Json>> refresh_official_session(AppState& state, Json& settings, bool force,
                                                     std::string_view reason_text,
                                                     std::optional<uint64_t> expected_generation) {
  std::string reason(reason_text);
  (void)force;  // no renewal is ever skipped for being early: every caller here forces it
  std::lock_guard lock(g_refresh_lock);
  ZARVO_TRY_ASSIGN(Json stored, read_app_settings(state));
  if (expected_generation && *expected_generation != g_auth_generation.load()) {
    // Renewed (or removed) while this caller waited: it reads what is stored now.
    settings = std::move(stored);
    return load_auth_session(settings);
  }
  settings = stored;
  auto previous = load_auth_session(settings);
  if (!previous) return Error{"官方账号未登录"};
  auto refresh_token = first_payload_text(*previous, {"refreshToken", "refresh_token"});
  if (!refresh_token) return Error{"当前会话缺少 refresh token"};
  std::string root = trim_trailing_slashes(resolve_official_base_url(settings));
  if (!is_safe_credential_url(root)) return Error{"官方服务地址不安全，已拒绝发送登录凭据"};

  log_trace(state, "[official-auth] refresh-request force=true reason=" + reason);
  std::string last_error;
  for (const char* path : {"/auth/refresh", "/auth/refresh-token"}) {
    CurlJsonRequest request;
    request.method = "POST";
    request.url = root + path;
    request.body = Json{{"refreshToken", *refresh_token}};
    request.timeout_seconds = kRefreshTimeoutSeconds;
    auto answer = curl_json_request(request);
    if (!answer.ok()) {
      last_error = answer.error();
      continue;
    }
    if (answer->status < 200 || answer->status > 299) {
      last_error = extract_error_message(answer->status, answer->body).message;
      continue;
    }
    auto session = session_from_refresh_answer(answer->body, *previous);
    if (!session.ok()) {
      last_error = session.error();
      continue;
    }
    ZARVO_TRY_STATUS(store_session(state, settings, *session));
    log_trace(state, "[official-auth] refresh-success reason=" + reason);
    return std::optional<Json>(*session);
  }
  return Error{last_error.empty() ? "刷新登录态失败" : last_error};
}

Result<Json> official_request_with_refresh(AppState&, Json&, std::string_view, std::string_view,
                                           const std::optional<Json>&, bool, std::optional<uint64_t>) {
  return Error{"official service client not available"};
}

bool official_token_expired(int status, const Json&) { return status == 401; }

std::vector<Json> fetch_official_models_with_refresh(AppState&, Json& settings, std::optional<uint64_t>) {
  auto cached = parse_json_setting(settings, settings_key::kOfficialModels);
  if (!cached || !cached->is_array()) return {};
  return cached->get<std::vector<Json>>();
}

void handle_official_login_expired(AppState& state, std::optional<uint64_t>) {
  Json after;
  auto cleared = change_app_settings(state, [&](Json& settings, bool& changed) -> Result<Json> {
    changed = false;
    for (const char* key : {settings_key::kAuthSession, settings_key::kAuthPoints, settings_key::kOfficialModels,
                            settings_key::kAuthCallRecords}) {
      if (settings.is_object() && settings.contains(key)) {
        settings.erase(key);
        changed = true;
      }
    }
    if (auto sessions = parse_json_setting(settings, settings_key::kAuthSessions); sessions && sessions->is_object()) {
      if (sessions->erase(resolve_official_realm(settings)) > 0) {
        settings[settings_key::kAuthSessions] = json_compact_text(*sessions);
        changed = true;
      }
    }
    after = settings;
    return Json();
  });
  if (cleared.ok()) {
    g_auth_generation.fetch_add(1);
    follow_settings_in_auth_cache(state.store_path, after);
  }
  log_trace(state, "[official-auth] login-expired 登录失效，请重新登录");
}

}  // namespace zarvo
