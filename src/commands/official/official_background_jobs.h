// The official account's data kept fresh: the background refresh of the
// cached account data (at most one at a time), the bootstrap that start-up
// and the front end run, the pricing refresh, and the two start-up tasks.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kOfficialNotSignedInText = "官方账号未登录";

// Brings profile, points, model list and usage records up to date on a copy
// of the settings and commits it, guarded by the auth generation read first.
// Answers {user, points, models, records, refreshedAt, stale}.
Result<Json> refresh_official_cached_data(AppState& state);
// The account data answered by a refresh and by the bootstrap, read from
// `settings`: {user, points, models, records, refreshedAt, stale}.
Json official_cached_data(const Json& settings, bool stale);
// The points record of "/users/me/points"; `settings` takes a renewed session.
Result<Json> fetch_official_points(AppState& state, Json& settings, std::optional<uint64_t> expected_generation);
// The stored current session (copied under the store lock), or none.
Result<std::optional<Json>> read_stored_auth_session(const AppState& state);

// The body of the background refresh task: runs the refresh, writes a failure
// other than "not signed in" to the error output, then clears the running flag.
void run_official_background_refresh(AppState& state);
// Starts the background refresh unless one runs already (the running flag
// goes from false to true in one compare-and-swap); whether it started one.
bool start_official_refresh_task(AppState& state);
// Sets the running flag unless a refresh runs already; whether it did. The
// claimer then runs `run_official_background_refresh`, which clears it: a
// refresh claimed before its job starts is already running for whoever
// waits for it (`auth/official_refresh_status.h`).
bool claim_official_refresh(AppState& state);

// Clears the session caches when no token is stored, else refreshes the
// account's data; a failed refresh answers the cached data marked stale.
Result<Json> bootstrap_official_auth(AppState& state, std::string_view reason);
// The public pricing table of "/models/pricing", cached and committed.
Result<Json> refresh_official_pricing(AppState& state);

// Start-up tasks: they report their failures themselves.
void official_auth_bootstrap_task(AppState& state);
void official_pricing_startup_task(AppState& state);

}  // namespace zarvo
