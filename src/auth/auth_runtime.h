// The operations on the official sign-in's runtime (AppState::auth_runtime):
// the generation guard, the status transitions, the failure classification,
// the snapshot and its two events, and the "[auth] …" trace lines.
//
// Each operation is one short critical section under the runtime's lock; the
// trace line and the events follow once the lock is released (the trace
// writer may take the store lock, which is never taken under this one). A
// poisoned lock fails every operation with "Auth runtime lock is poisoned".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "app_state/auth_runtime_record.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The generation counter: advanced only by sign-in, sign-out, setting or
// clearing the session and a forced re-authentication; everyone else reads
// it before starting work and asks whether it is still current before
// applying the result.
Result<uint64_t> current_auth_generation(const AppState& state);
Result<bool> auth_generation_is_current(const AppState& state, uint64_t generation);
// One more (saturating at the largest value); logs "generation reason=… generation=…".
Result<uint64_t> advance_auth_generation(AppState& state, std::string_view reason);

// The snapshot of the runtime as it stands.
Result<AuthStateSnapshot> auth_state_snapshot(const AppState& state);
// The snapshot of a runtime record; the caller holds the lock or owns the record.
AuthStateSnapshot build_auth_state_snapshot(const AuthRuntime& runtime);
// The snapshot as JSON (a value: keys sorted) and as text (its member order).
Json auth_snapshot_to_value(const AuthStateSnapshot& snapshot);
std::string auth_snapshot_text(const AuthStateSnapshot& snapshot);

// Status refreshing, nothing else changes.
Result<AuthStateSnapshot> enter_auth_refreshing(AppState& state);
// Degraded when a session or refresh token exists, else anonymous; the
// message and kind become the last failure.
Result<AuthStateSnapshot> mark_auth_degraded(AppState& state, std::string message, AuthErrorKind kind);
// Advances the generation, drops session and refresh token, status
// reauthRequired; cached data and refresh times stay.
Result<AuthStateSnapshot> enter_reauth_required(AppState& state, std::string message);
Result<AuthStateSnapshot> force_reauth_required(AppState& state, std::string_view message);
// Back to the initial record, generation kept. The file is not touched here:
// the sign-out's settings update rewrites it without a session.
Result<AuthStateSnapshot> logout_auth_runtime(AppState& state);

// The kind of a failure text (first matching rule of a fixed table,
// compared lower-cased and trimmed).
AuthErrorKind classify_auth_failure(std::string_view message);

// "auth:state-changed" with the snapshot, then "auth:data-changed" with its
// points, models, call records and the time. Never under the runtime lock.
void emit_auth_state_events(const AuthStateSnapshot& snapshot);
// One "[auth] <word> <detail>" trace line. Never under the runtime lock.
void log_auth_event(const AppState& state, std::string_view word, std::string_view detail);

// The log forms of a status and a failure kind ("ReauthRequired", …).
std::string auth_status_log_form(AuthStatus status);
std::string auth_error_kind_log_form(AuthErrorKind kind);

}  // namespace zarvo
