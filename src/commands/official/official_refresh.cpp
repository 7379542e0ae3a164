// Renewing the official session with its refresh token, one renewal at a
// time, and giving the sign-in up when it cannot be renewed.
#include "commands/official/official_refresh.h"

#include <array>
#include <string>
#include <variant>

#include "app_state/app_state.h"
#include "auth/auth_runtime.h"
#include "auth/auth_state_sync.h"
#include "commands/official/api_keys/official_api_keys.h"
#include "commands/official/official_session_reset.h"
#include "commands/official/official_settings_update.h"
#include "commands/official/official_shared.h"
#include "core/lock.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "logging/redaction_registry.h"
#include "official_support/json_integer.h"
#include "official_support/official_api.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

constexpr char kStaleRefresh[] = "auth generation changed; stale refresh skipped";
constexpr char kNotSignedIn[] = "官方账号未登录";
constexpr char kNoRefreshToken[] = "当前会话缺少 refresh token";
constexpr char kRefreshFailed[] = "刷新登录态失败";
constexpr char kLoginExpired[] = "登录失效，请重新登录";
constexpr char kAppSlug[] = "zarvo";

// Whoever holds it is the only renewal in progress in the process; a renewal
// that waited for it finds the session its predecessor stored.
Guarded<std::monostate> g_refresh_lock{"官方登录态刷新锁已损坏"};

struct RefreshCandidate {
  const char* path;
  const char* member;
};
constexpr std::array<RefreshCandidate, 3> kRefreshCandidates{{
    {"/auth/refresh", "refresh_token"},
    {"/auth/refresh", "refreshToken"},
    {"/auth/refresh-token", "refresh_token"},
}};

const char* bool_text(bool value) { return value ? "true" : "false"; }

bool blank_or_missing(const Json& session, const char* name) {
  const Json* member = find_member(session, name);
  return !member || member->is_null() || (member->is_string() && is_blank(member->get_ref<const std::string&>()));
}

// The renewed session completed from the one it replaces.
void carry_over_previous(Json& session, const Json& previous) {
  if (!session.is_object() || !previous.is_object()) return;
  const Json* user = find_member(session, "user");
  if (!user || user->is_null())
    if (const Json* earlier = find_member(previous, "user")) session["user"] = *earlier;
  for (const char* name : {"refreshToken", "apiKey", "tokenType", "expiresAt", "createdAt"})
    if (blank_or_missing(session, name))
      if (const Json* member = find_member(previous, name)) session[name] = *member;
  session["updatedAt"] = now_millis();
}

bool lacks_access_token_text(const std::string& message) {
  std::string lowered = text_ascii_lower(trim_text(message));
  for (const char* phrase : {"登录结果缺少 access_token", "missing access_token", "missing access token"})
    if (lowered.find(phrase) != std::string::npos) return true;
  return false;
}

Error fail_refresh(AppState& state, Json& settings, std::string message, std::optional<uint64_t> expected_generation) {
  AuthErrorKind kind = classify_auth_failure(message);
  log_official_auth_line(state, "refresh-failed",
                         "kind=" + auth_error_kind_log_form(kind) + " error=" + remove_known_secrets(message));
  if (kind == AuthErrorKind::ReauthRequired)
    give_up_official_session(state, settings, "official-auth-refresh-failed", message, expected_generation);
  else if (!lacks_access_token_text(message)) (void)mark_auth_degraded(state, message, kind);
  else
    // Not a fault of the sign-in: it stays as it was, and so does the state
    // shown for it, rather than "refreshing" with nothing renewing.
    (void)sync_auth_runtime_from_settings(state, settings);
  return Error{std::move(message)};
}

// The answer of the first candidate that yields a session, or the last error.
Result<Json> request_renewed_session(const Json& settings, const std::string& refresh_token) {
  std::string last_error;
  for (const RefreshCandidate& candidate : kRefreshCandidates) {
    auto reply =
        call_official_api_public_with_status(settings, "POST", candidate.path, Json{{candidate.member, refresh_token}});
    if (!reply.ok()) {
      last_error = reply.error();
      continue;
    }
    if (reply->status < 200 || reply->status > 299) {
      last_error = official_error_message(reply->body);
      continue;
    }
    auto session = session_from_auth_response(reply->body);
    if (session.ok()) return session;
    last_error = session.error();
  }
  // A service that echoes the spent token in its refusal must not carry it on
  // into the runtime's last error or the caller's message.
  return Error{last_error.empty() ? std::string(kRefreshFailed) : remove_known_secrets(last_error)};
}

Result<std::optional<Json>> refresh_while_locked(AppState& state, Json& settings, bool force, const std::string& reason,
                                                 std::optional<uint64_t> expected_generation) {
  (void)enter_auth_refreshing(state);
  ZARVO_TRY_ASSIGN(Json stored, read_app_settings(state));
  sync_official_model_names(settings, stored);
  const Json as_read = settings;

  // A renewal that ends here without a settings update takes the runtime out
  // of "refreshing" itself: nothing else would.
  std::optional<Json> previous = load_auth_session(settings);
  if (!previous) {
    log_official_auth_text(state, "refresh-abort", "no session in settings");
    (void)sync_auth_runtime_from_settings(state, settings);
    return Error{kNotSignedIn, ErrorKind::NotFound};
  }
  if (!force && !official_session_needs_refresh(settings)) {
    log_official_auth_text(state, "refresh-skip", "session does not need refresh");
    (void)sync_auth_runtime_from_settings(state, settings);
    return previous;
  }
  std::optional<std::string> refresh_token = current_refresh_token(settings);
  if (!refresh_token) return fail_refresh(state, settings, kNoRefreshToken, expected_generation);
  register_secret_value(*refresh_token);
  std::optional<std::string> slug = jwt_claim_text(*refresh_token, "appSlug");
  if (!slug) slug = jwt_claim_text(*refresh_token, "app_slug");
  if (slug && *slug != kAppSlug)
    return fail_refresh(state, settings, "旧账号体系登录态不可用于 Zarvo，请重新登录。tokenAppSlug=" + *slug,
                        expected_generation);

  auto renewed = request_renewed_session(settings, *refresh_token);
  if (!renewed.ok()) return fail_refresh(state, settings, renewed.error(), expected_generation);
  Json session = std::move(renewed).value();
  carry_over_previous(session, *previous);
  register_secrets_in(session);
  save_auth_session(settings, session);

  auto key = ensure_official_api_key(settings);
  if (!key.ok()) return fail_refresh(state, settings, key.error(), expected_generation);
  sync_official_source_settings(settings);
  session = load_auth_session(settings).value_or(session);

  int64_t expires_at = json_field_i64(session, "expiresAt").value_or(0);
  log_official_auth_line(state, "refresh-success",
                         std::string("accessToken=") +
                             bool_text(json_non_empty_string(session, "accessToken").has_value()) +
                             " refreshToken=" + bool_text(json_non_empty_string(session, "refreshToken").has_value()) +
                             " expiresAt=" + std::to_string(expires_at));
  ZARVO_TRY_STATUS(apply_official_settings_update(state, as_read, settings, "official-auth-refresh:" + reason,
                                                  std::nullopt, expected_generation));
  return std::optional<Json>(std::move(session));
}

}  // namespace

Result<std::optional<Json>> refresh_official_session(AppState& state, Json& settings, bool force,
                                                     std::string_view reason,
                                                     std::optional<uint64_t> expected_generation) {
  std::string reason_text(reason);
  if (expected_generation) {
    ZARVO_TRY_ASSIGN(bool current, auth_generation_is_current(state, *expected_generation));
    if (!current) {
      log_official_auth_line(state, "stale-refresh-skipped",
                             "reason=" + reason_text + " expectedGeneration=" + std::to_string(*expected_generation));
      return Error{kStaleRefresh};
    }
  }
  log_official_auth_line(state, "refresh-request", std::string("force=") + bool_text(force) + " reason=" + reason_text);
  auto outcome = g_refresh_lock.with([&](std::monostate&) -> Result<std::optional<Json>> {
    // A 401 met while this lock is held is an answer: handing it over would
    // wait on this very lock.
    ScopedNoOfficial401Handoff no_handoff;
    return refresh_while_locked(state, settings, force, reason_text, expected_generation);
  });
  if (!outcome.ok()) return Error{outcome.error()};
  return std::move(outcome).value();
}

void give_up_official_session(AppState& state, Json& settings, std::string_view source, std::string_view message,
                              std::optional<uint64_t> expected_generation) {
  Json as_read = settings;
  clear_official_session_settings(settings);
  auto applied = apply_official_settings_update(state, as_read, settings, source, std::nullopt, expected_generation);
  // A sign-in made since the failing flow began is not the one that failed.
  if (!applied.ok() && expected_generation) {
    auto current = auth_generation_is_current(state, *expected_generation);
    if (current.ok() && !*current) return;
  }
  (void)force_reauth_required(state, message);
}

void handle_official_login_expired(AppState& state, std::optional<uint64_t> generation) {
  auto read = read_app_settings(state);
  Json settings = read.ok() ? std::move(read).value() : Json::object();
  give_up_official_session(state, settings, "official-ai-reauth", kLoginExpired, generation);
}

}  // namespace zarvo
