// Sign-out and clearing of the official session.
#include "commands/official/auth_flow/sign_out.h"

#include <optional>

#include "auth/auth_runtime.h"
#include "auth/auth_state_sync.h"
#include "commands/official/official_session_reset.h"
#include "commands/official/official_settings_update.h"
#include "commands/official/official_shared.h"

namespace zarvo {

namespace {

// A sign-in that moved the generation on after this sign-out's write-back
// owns the runtime: the runtime is brought back to the stored settings, so
// the reset above never outlives a newer login.
void follow_newer_login(AppState& state, uint64_t generation) {
  auto current = auth_generation_is_current(state, generation);
  if (!current.ok() || *current) return;
  if (auto settings = read_app_settings(state); settings.ok()) (void)sync_auth_runtime_from_settings(state, *settings);
}

}  // namespace

Result<Json> zarvo_auth_logout(AppState& state, const Json&) {
  log_official_auth_text(state, "logout-request", "manual logout");
  // The generation moves before the copy is taken: an update that a flow
  // started earlier is dropped instead of bringing the session back.
  ZARVO_TRY_ASSIGN(uint64_t generation, advance_auth_generation(state, "logout"));
  ZARVO_TRY_ASSIGN(Json as_read, read_app_settings(state));
  Json settings = as_read;
  clear_official_session_settings(settings);
  ZARVO_TRY_STATUS(
      apply_official_settings_update(state, as_read, settings, "official-logout", std::nullopt, generation));
  (void)logout_auth_runtime(state);
  follow_newer_login(state, generation);
  return Json{{"success", true}, {"routing", {{"cleared", true}}}};
}

Result<Json> official_auth_clear_session(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(Json as_read, read_app_settings(state));
  Json settings = as_read;
  clear_official_session_settings(settings);
  ZARVO_TRY_ASSIGN(uint64_t generation, advance_auth_generation(state, "official-auth-clear-session"));
  ZARVO_TRY_STATUS(apply_official_settings_update(state, as_read, settings, "official-auth-clear-session", std::nullopt,
                                                  generation));
  return Json{{"success", true}};
}

}  // namespace zarvo
