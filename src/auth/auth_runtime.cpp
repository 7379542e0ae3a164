// The auth runtime's transitions, generation guard, snapshot, events and
// trace lines.
#include "auth/auth_runtime.h"

#include <limits>
#include <utility>

#include "events/event_sink.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "helpers/unicode_lower.h"
#include "logging/host_log.h"

namespace zarvo {

template struct Codec<AuthStateSnapshot>;
template struct Codec<AuthDataChanged>;

namespace {

const char* const kTokenMembers[] = {"accessToken",   "access_token", "refreshToken",
                                     "refresh_token", "apiKey",       "api_key"};

// Changes the runtime in one critical section and answers the snapshot taken
// inside it; the caller logs and emits after this returns.
template <class Fn>
Result<AuthStateSnapshot> change_runtime(AppState& state, Fn&& change) {
  return state.auth_runtime.with([&](AuthRuntime& runtime) {
    change(runtime);
    return build_auth_state_snapshot(runtime);
  });
}

uint64_t next_generation(uint64_t generation) {
  return generation == std::numeric_limits<uint64_t>::max() ? generation : generation + 1;
}

void set_reauth_required(AuthRuntime& runtime, std::string message) {
  runtime.generation = next_generation(runtime.generation);
  runtime.status = AuthStatus::ReauthRequired;
  runtime.session.reset();
  runtime.refresh_token.reset();
  runtime.degraded_reason = message;
  runtime.last_error = std::move(message);
  runtime.last_error_kind = AuthErrorKind::ReauthRequired;
}

// The log form: the serialised name with its first letter capitalised.
std::string capitalised(std::string_view name) {
  std::string out(name);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces)
    if (text.find(piece) != std::string_view::npos) return true;
  return false;
}

// Logs and emits once the lock is released; a failure passes through untouched.
Result<AuthStateSnapshot> announce(const AppState& state, Result<AuthStateSnapshot> snapshot, std::string_view word,
                                   const std::string& detail) {
  if (!snapshot.ok()) return snapshot;
  log_auth_event(state, word, detail);
  emit_auth_state_events(*snapshot);
  return snapshot;
}

}  // namespace

Result<uint64_t> current_auth_generation(const AppState& state) {
  return state.auth_runtime.with([](AuthRuntime& runtime) { return runtime.generation; });
}

Result<bool> auth_generation_is_current(const AppState& state, uint64_t generation) {
  return state.auth_runtime.with([&](AuthRuntime& runtime) { return runtime.generation == generation; });
}

Result<uint64_t> advance_auth_generation(AppState& state, std::string_view reason) {
  auto advanced = state.auth_runtime.with([](AuthRuntime& runtime) {
    runtime.generation = next_generation(runtime.generation);
    return runtime.generation;
  });
  if (advanced.ok())
    log_auth_event(state, "generation", "reason=" + std::string(reason) + " generation=" + std::to_string(*advanced));
  return advanced;
}

Result<AuthStateSnapshot> auth_state_snapshot(const AppState& state) {
  return state.auth_runtime.with([](AuthRuntime& runtime) { return build_auth_state_snapshot(runtime); });
}

AuthStateSnapshot build_auth_state_snapshot(const AuthRuntime& runtime) {
  AuthStateSnapshot snapshot;
  snapshot.status = runtime.status;
  snapshot.logged_in = runtime.refresh_token.has_value() || runtime.session.has_value();
  if (runtime.session && runtime.session->is_object()) {
    Json shown = *runtime.session;
    for (const char* member : kTokenMembers) shown.erase(member);
    snapshot.session = std::move(shown);
  }
  snapshot.points = runtime.points;
  snapshot.models = runtime.models;
  snapshot.call_records = runtime.call_records;
  snapshot.degraded_reason = runtime.degraded_reason;
  snapshot.last_error = runtime.last_error;
  snapshot.last_error_kind = runtime.last_error_kind;
  snapshot.last_refresh_at = runtime.last_refresh_at;
  snapshot.next_refresh_at_ms = runtime.next_refresh_at_ms;
  return snapshot;
}

Json auth_snapshot_to_value(const AuthStateSnapshot& snapshot) { return record_to_value(snapshot); }

std::string auth_snapshot_text(const AuthStateSnapshot& snapshot) {
  std::string out;
  Codec<AuthStateSnapshot>::write_compact(out, snapshot);
  return out;
}

Result<AuthStateSnapshot> enter_auth_refreshing(AppState& state) {
  auto snapshot = change_runtime(state, [](AuthRuntime& runtime) { runtime.status = AuthStatus::Refreshing; });
  return announce(state, std::move(snapshot), "refreshing", "entered refreshing state");
}

Result<AuthStateSnapshot> mark_auth_degraded(AppState& state, std::string message, AuthErrorKind kind) {
  std::string detail = "kind=" + auth_error_kind_log_form(kind) + " message=" + message;
  auto snapshot = change_runtime(state, [&](AuthRuntime& runtime) {
    bool signed_in = runtime.refresh_token.has_value() || runtime.session.has_value();
    runtime.status = signed_in ? AuthStatus::Degraded : AuthStatus::Anonymous;
    runtime.degraded_reason = message;
    runtime.last_error = std::move(message);
    runtime.last_error_kind = kind;
  });
  return announce(state, std::move(snapshot), "degraded", detail);
}

Result<AuthStateSnapshot> enter_reauth_required(AppState& state, std::string message) {
  std::string detail = message;
  auto snapshot =
      change_runtime(state, [&](AuthRuntime& runtime) { set_reauth_required(runtime, std::move(message)); });
  return announce(state, std::move(snapshot), "reauth-required", detail);
}

Result<AuthStateSnapshot> force_reauth_required(AppState& state, std::string_view message) {
  return enter_reauth_required(state, std::string(message));
}

Result<AuthStateSnapshot> logout_auth_runtime(AppState& state) {
  auto snapshot = change_runtime(state, [](AuthRuntime& runtime) {
    AuthRuntime initial;
    initial.generation = runtime.generation;
    runtime = std::move(initial);
  });
  return announce(state, std::move(snapshot), "logout", "cleared runtime and file-backed auth state");
}

AuthErrorKind classify_auth_failure(std::string_view message) {
  const std::string text = unicode_lower(trim_view(message));
  if (contains_any(text, {"invalid_grant", "refresh token revoked", "token revoked", "refresh token reuse",
                          "account disabled", "账号已禁用", "invalid refresh token", "refresh token invalid"}))
    return AuthErrorKind::ReauthRequired;
  if (contains_any(text, {"旧账号体系", "legacy account realm"})) return AuthErrorKind::ReauthRequired;
  if (contains_any(text, {"401", "unauthorized"})) return AuthErrorKind::UnauthorizedRecoverable;
  if (contains_any(text, {"timeout", "timed out", "network", "connection"})) return AuthErrorKind::NetworkTransient;
  if (contains_any(text, {"temporarily unavailable"})) return AuthErrorKind::NetworkTransient;
  if (contains_any(text, {"500", "502", "503", "504", "gateway", "server"})) return AuthErrorKind::ServerTransient;
  return AuthErrorKind::MalformedResponse;
}

void emit_auth_state_events(const AuthStateSnapshot& snapshot) {
  emit_event_text("auth:state-changed", auth_snapshot_text(snapshot));
  AuthDataChanged data{snapshot.points, snapshot.models, snapshot.call_records, now_millis_text()};
  std::string text;
  Codec<AuthDataChanged>::write_compact(text, data);
  emit_event_text("auth:data-changed", text);
}

void log_auth_event(const AppState& state, std::string_view word, std::string_view detail) {
  log_trace(state, "[auth] " + std::string(word) + " " + std::string(detail));
}

std::string auth_status_log_form(AuthStatus status) {
  return capitalised(variant_names(status)[static_cast<size_t>(status)]);
}

std::string auth_error_kind_log_form(AuthErrorKind kind) {
  return capitalised(variant_names(kind)[static_cast<size_t>(kind)]);
}

}  // namespace zarvo
