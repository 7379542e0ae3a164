// The auth runtime kept in line with the settings: filled at start-up from
// "auth-state.json" (or an older version's settings), taken over from the
// settings after every official settings update (which also rewrites the
// file in the background), written into a settings copy for code that needs
// the credentials, and asked whether the official data are due a refresh.
#pragma once

#include "app_state/app_state.h"
#include "app_state/auth_runtime_record.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Start-up, once, from the setup hook: reads the file (before any lock),
// fills a record without session from the live settings, mirrors it into the
// live settings (store lock only), then sets the runtime (runtime lock
// only), logs "init …" and sends the events.
Result<AuthStateSnapshot> init_auth_runtime(AppState& state);

// After an official settings update committed `settings`: takes the session
// and cached data into the runtime, clears the last failure, logs "sync …"
// and sends the events when the snapshot changed, and rewrites the file in
// the background either way. What is taken over is the stored settings as
// they stand (the committed ones, or a later commit's), read under the store
// lock, so overlapping updates end with the latest; `settings` stands in when
// the store lock is broken. The caller holds no lock. Fails only on a
// poisoned runtime lock (no write then).
Result<AuthStateSnapshot> sync_auth_runtime_from_settings(AppState& state, const Json& settings);

// A copy of `settings` with the runtime's session (normalised, with its
// refresh token), points, models and usage records written in. The caller
// holds the runtime lock; one that also holds the store lock took it first.
Json settings_with_auth_state(const Json& settings, const AuthRuntime& runtime);
// The same, taking the runtime lock itself (the store lock may be held);
// a poisoned runtime lock gives the settings unchanged.
Json settings_with_auth_state(const AppState& state, const Json& settings);

// Whether the official data should be refreshed now: never without a
// session or refresh token or when re-authentication is required; always
// while restoring or once the next refresh time has come; otherwise when
// the cached points are a minute old or carry no refresh time.
bool official_data_is_stale(const AppState& state);

// The runtime's next refresh time for a session expiry: five minutes before
// it (saturating); none when the expiry is unknown or not after the epoch,
// so an unknown expiry never makes the session due over and over.
std::optional<int64_t> next_refresh_time(std::optional<int64_t> expiry_ms);

}  // namespace zarvo
