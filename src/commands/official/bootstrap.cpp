// The official sign-in's bootstrap: with no token the session and its caches
// are cleared; with one the account's data are refreshed, and a failed
// refresh answers the cached data marked stale (or, when the sign-in can no
// longer be renewed, no data at all).
#include <string>

#include "app_state/settings_keys.h"
#include "auth/auth_runtime.h"
#include "commands/official/official_background_jobs.h"
#include "commands/official/official_session_reset.h"
#include "commands/official/official_settings_update.h"
#include "commands/official/official_shared.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "official_support/account_caches.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

// The snapshot as it stands, or the empty one when the runtime lock is broken.
AuthStateSnapshot snapshot_or_empty(const AppState& state) {
  Result<AuthStateSnapshot> snapshot = auth_state_snapshot(state);
  return snapshot.ok() ? *snapshot : AuthStateSnapshot{};
}

Json reauth_data(const std::string& error) {
  return Json{{"user", nullptr},
              {"points", nullptr},
              {"models", Json::array()},
              {"records", Json::array()},
              {"refreshedAt", now_millis_text()},
              {"stale", true},
              {"error", error}};
}

// Whether the settings hold anything of a sign-in to clear: a session, an
// account's cached data, or a cached key's full text. A user who never signed
// in has none, and committing a "cleared" copy for them would only reset model
// settings that another start-up step (an import, a model choice) may be
// writing at the same moment.
bool holds_account_data(const Json& settings) {
  if (load_auth_session(settings) || !read_realm_sessions(settings).empty()) return true;
  if (read_cached_points(settings) || read_wechat_login_state(settings)) return true;
  if (!read_json_list_setting(settings, settings_key::kAuthCallRecords).empty()) return true;
  for (const Json& key : read_json_list_setting(settings, settings_key::kAuthApiKeys))
    if (find_member(key, "apiKey") || find_member(key, "isCurrent")) return true;
  return false;
}

// A WeChat QR sign-in still within its time: a person began it (perhaps
// since this start) and is scanning; clearing the account's data must not end
// it under them.
bool wechat_login_in_progress(const Json& settings) {
  const std::optional<Json> login = read_wechat_login_state(settings);
  if (!login) return false;
  if (text_ascii_upper(json_non_empty_string(*login, "status").value_or("")) == "CONFIRMED") return false;
  const Json* created = find_member(*login, "createdAt");
  const Json* expires = find_member(*login, "expiresIn");
  if (!created || !created->is_number_integer() || !expires || !expires->is_number_integer()) return false;
  return created->get<int64_t>() + expires->get<int64_t>() * 1000 > now_millis();
}

Json signed_out_result(std::string_view reason) {
  return Json{{"success", true}, {"loggedIn", false}, {"session", nullptr}, {"reason", reason}};
}

}  // namespace

Result<Json> bootstrap_official_auth(AppState& state, std::string_view reason) {
  log_official_auth_text(state, "bootstrap", "reason=" + std::string(reason));
  ZARVO_TRY_ASSIGN(uint64_t generation, current_auth_generation(state));
  ZARVO_TRY_ASSIGN(const Json before, read_app_settings(state));
  if (!has_official_login(before)) {
    if (!holds_account_data(before)) return signed_out_result(reason);
    Json cleared = before;
    clear_official_session_settings(cleared);
    if (wechat_login_in_progress(before))
      cleared[settings_key::kAuthWechatLogin] = before[settings_key::kAuthWechatLogin];
    // A sign-in since the generation was read wins; the answer stays "signed out".
    (void)apply_official_settings_update(state, before, cleared, "official-bootstrap-cleared", std::nullopt,
                                         generation);
    return signed_out_result(reason);
  }
  ZARVO_TRY_ASSIGN(std::optional<Json> session, read_stored_auth_session(state));
  bool logged_in_before = snapshot_or_empty(state).logged_in;

  Result<Json> refreshed = refresh_official_cached_data(state);
  Json data;
  if (refreshed.ok()) {
    data = std::move(refreshed).value();
  } else {
    const std::string& error = refreshed.error();
    if (!session && !logged_in_before) return refreshed;
    AuthErrorKind kind = classify_auth_failure(error);
    if (kind == AuthErrorKind::ReauthRequired) {
      return Json{{"success", true},
                  {"loggedIn", false},
                  {"session", nullptr},
                  {"data", reauth_data(error)},
                  {"authState", auth_snapshot_to_value(snapshot_or_empty(state))},
                  {"reason", reason}};
    }
    (void)mark_auth_degraded(state, error, kind);
    data = official_cached_data(before, true);
    data["error"] = error;
  }
  return Json{{"success", true},
              {"loggedIn", session.has_value() || logged_in_before},
              {"session", session.value_or(Json(nullptr))},
              {"data", std::move(data)},
              {"authState", auth_snapshot_to_value(snapshot_or_empty(state))},
              {"reason", reason}};
}

}  // namespace zarvo
