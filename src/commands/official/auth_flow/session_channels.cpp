// Set session, realm switch, refresh request and bootstrap channels.
#include "commands/official/auth_flow/session_channels.h"

#include <optional>
#include <string>
#include <vector>

#include "ai_model_manager/official_ai_source.h"
#include "auth/auth_runtime.h"
#include "commands/official/auth_flow/auth_flow_request.h"
#include "commands/official/official_background_jobs.h"
#include "commands/official/official_settings_update.h"
#include "commands/official/official_shared.h"
#include "helpers/json_members.h"
#include "helpers/text_bounds.h"
#include "helpers/request_payload.h"
#include "helpers/time_ids.h"
#include "official_support/account_caches.h"
#include "official_support/official_realm.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

Json current_session_or_null(const Json& settings) {
  std::optional<Json> session = load_auth_session(settings);
  return session ? *session : Json(nullptr);
}

}  // namespace

Result<Json> official_auth_set_session(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(Json as_read, read_app_settings(state));
  const Json* member = payload.is_object() ? find_member(payload, "session") : nullptr;
  const Json& session = member ? *member : payload;
  // Stored in the settings and answered back: a session is a few tokens and
  // the user's names.
  ZARVO_TRY_STATUS(check_size_bound(json_compact_text(session).size(), "登录会话"));
  Json settings = as_read;
  save_auth_session(settings, session);
  sync_official_source_settings(settings);
  if (std::vector<Json> models = read_cached_official_models(settings); !models.empty())
    build_official_ai_source(settings, models, false);
  ZARVO_TRY_ASSIGN(uint64_t generation, advance_auth_generation(state, "official-auth-set-session"));
  ZARVO_TRY_STATUS(
      apply_official_settings_update(state, as_read, settings, "official-auth-set-session", std::nullopt, generation));
  return Json{{"success", true}, {"session", session}};
}

Result<Json> zarvo_auth_set_realm(AppState& state, const Json& payload) {
  std::string realm = read_lenient_payload<OfficialAuthRequest>(payload).realm.value_or("");
  ZARVO_TRY_ASSIGN(Json as_read, read_app_settings(state));
  Json settings = as_read;
  ZARVO_TRY_STATUS(switch_official_realm(settings, realm));
  OfficialRealm active = resolve_official_realm(settings);
  Json realms = official_realm_options(active);
  Json extra = {{"realm", active}, {"realms", realms}};
  // A realm switch is refused while signed in, so no login can be overtaken:
  // it is written without the generation check.
  ZARVO_TRY_STATUS(
      apply_official_settings_update(state, as_read, settings, "official-realm-switch", extra, std::nullopt));
  return Json{{"success", true},
              {"activeRealm", active},
              {"realms", realms},
              {"session", current_session_or_null(settings)}};
}

Result<Json> zarvo_auth_refresh(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  if (!current_access_token(settings) && !current_refresh_token(settings))
    return Json{{"success", false}, {"error", "官方账号未登录"}};
  bool started = start_official_refresh_task(state);
  return Json{{"success", true},
              {"queued", true},
              {"started", started},
              {"alreadyInFlight", !started},
              {"requestedAt", now_millis_text()},
              {"session", current_session_or_null(settings)}};
}

Result<Json> zarvo_auth_bootstrap(AppState& state, const Json& payload) {
  std::string reason = read_lenient_payload<OfficialAuthRequest>(payload).reason.value_or("manual");
  return bootstrap_official_auth(state, reason);
}

Result<Json> zarvo_auth_get_session(AppState& state, const Json&) {
  return bootstrap_official_auth(state, "get-session");
}

}  // namespace zarvo
