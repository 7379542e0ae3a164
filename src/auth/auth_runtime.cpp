// The official auth runtime's answers while it is not built; start-up's
// restore of the stored sign-in into the settings runs first.
#include "auth/auth_runtime.h"

#include "auth/auth_state_restore.h"

namespace zarvo {

namespace {

Error auth_runtime_not_available() { return Error{"official auth runtime not available"}; }

}  // namespace

Result<Json> init_auth_runtime(AppState& state) {
  // The stored sign-in goes back into the settings, which the account's
  // readers use; the runtime that would hold it beside them is not built.
  auto restored = restore_auth_state_into_settings(state);
  if (!restored.ok()) return std::move(restored).take_error();
  return auth_runtime_not_available();
}

bool official_refresh_due(AppState&) { return false; }

Result<bool> seed_official_ai_defaults(Json&, const Json&, const Json&) { return auth_runtime_not_available(); }

bool refresh_official_source_from_cache(Json&) { return false; }

}  // namespace zarvo
