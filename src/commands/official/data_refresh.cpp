// The refresh of the official account's cached data (profile, points, model
// list, usage records) on a copy of the settings, committed once at the end
// and only while the sign-in it began under is still current.
#include <algorithm>

#include "ai_model_manager/official_ai_source.h"
#include "app_state/settings_keys.h"
#include "auth/auth_runtime.h"
#include "commands/official/official_background_jobs.h"
#include "commands/official/official_records.h"
#include "commands/official/official_refresh.h"
#include "commands/official/official_settings_update.h"
#include "commands/official/official_shared.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "official_support/account_caches.h"
#include "official_support/official_api.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

constexpr const char* kUnreadablePoints = "官方积分接口返回了无法识别的数据结构";

// The service's envelope says so when a request failed; such a body is no
// profile, whatever status the request path hid.
bool reply_reports_failure(const Json& reply) { return json_bool_member(reply, "success") == false; }

// Stores the profile in the session and stamps it; true when the request succeeded.
bool refresh_profile(AppState& state, Json& settings, uint64_t generation) {
  Result<Json> reply =
      official_request_with_refresh(state, settings, "GET", "/users/me", std::nullopt, true, generation);
  if (!reply.ok() || reply_reports_failure(*reply)) return false;
  if (std::optional<Json> session = load_auth_session(settings)) {
    if (session->is_object()) {
      (*session)["user"] = unwrap_response_data(*reply);
      (*session)["updatedAt"] = std::max<int64_t>(now_millis(), 0);
    }
    save_auth_session(settings, *session);
    sync_official_source_settings(settings);
  }
  return true;
}

bool refresh_points(AppState& state, Json& settings, uint64_t generation) {
  Result<Json> points = fetch_official_points(state, settings, generation);
  if (!points.ok()) return false;
  put_json_value_text(settings, settings_key::kAuthPoints, *points);
  return true;
}

// The service's list, else the cache: true when either gave models.
bool refresh_models(AppState& state, Json& settings, uint64_t generation) {
  std::vector<Json> models = fetch_official_models_with_refresh(state, settings, generation);
  if (models.empty()) return false;
  put_json_list_text(settings, settings_key::kOfficialModels, models);
  build_official_ai_source(settings, models, false);
  return true;
}

bool refresh_call_records(AppState& state, Json& settings, uint64_t generation) {
  Result<std::vector<Json>> records = fetch_official_call_records(state, settings, generation);
  if (!records.ok()) return false;
  put_json_list_text(settings, settings_key::kAuthCallRecords, *records);
  return true;
}

}  // namespace

Json official_cached_data(const Json& settings, bool stale) {
  return Json{{"user", session_user_object(settings)},
              {"points", current_points_record(settings)},
              {"models", read_cached_official_models(settings)},
              {"records", read_json_list_setting(settings, settings_key::kAuthCallRecords)},
              {"refreshedAt", now_millis_text()},
              {"stale", stale}};
}

Result<Json> refresh_official_cached_data(AppState& state) {
  log_official_auth_text(state, "background-refresh", "refresh_official_cached_data invoked");
  // Read before the copy: a sign-in or sign-out from now on makes the commit fail.
  ZARVO_TRY_ASSIGN(uint64_t generation, current_auth_generation(state));
  ZARVO_TRY_ASSIGN(Json as_read, read_app_settings(state));
  Json settings = as_read;
  if (!has_official_login(settings)) return Error{kOfficialNotSignedInText, ErrorKind::NotFound};
  if (official_session_needs_refresh(settings)) {
    ZARVO_TRY_STATUS(refresh_official_session(state, settings, false, "cache-refresh", generation));
    // The renewal committed its own session; what follows changes only the rest.
    as_read = settings;
  }
  // Each step runs even when an earlier one failed; the cache of a failed
  // step keeps its value.
  bool fresh = refresh_profile(state, settings, generation);
  fresh = refresh_points(state, settings, generation) || fresh;
  fresh = refresh_models(state, settings, generation) || fresh;
  fresh = refresh_call_records(state, settings, generation) || fresh;

  Json result = official_cached_data(settings, !fresh);
  ZARVO_TRY_STATUS(
      apply_official_settings_update(state, as_read, settings, "official-background-refresh", result, generation));
  return result;
}

Result<Json> fetch_official_points(AppState& state, Json& settings, std::optional<uint64_t> expected_generation) {
  ZARVO_TRY_ASSIGN(Json reply, official_request_with_refresh(state, settings, "GET", "/users/me/points", std::nullopt,
                                                             true, expected_generation));
  std::optional<Json> record = normalize_points_record(unwrap_response_data(reply));
  if (!record) return Error{kUnreadablePoints};
  return *record;
}

Result<std::optional<Json>> read_stored_auth_session(const AppState& state) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  return load_auth_session(settings);
}

}  // namespace zarvo
