// Filling the auth runtime at start-up, taking it over from the settings,
// mirroring it into a settings copy, and the staleness test of the official
// data.
#include "auth/auth_state_sync.h"

#include <limits>

#include "app_state/credential_scrub.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "auth/auth_cache_file.h"
#include "auth/auth_runtime.h"
#include "auth/auth_state_restore.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "logging/redaction_registry.h"
#include "official_support/session_tokens.h"

namespace zarvo {

namespace {

constexpr int64_t kRefreshLeadMs = 300'000;
constexpr int64_t kPointsFreshForMs = 60'000;

AuthStatus derive_auth_status(const std::optional<Json>& session, const std::optional<std::string>& refresh_token) {
  if (session && session_access_token(*session)) return AuthStatus::Authenticated;
  if (refresh_token) return AuthStatus::Restoring;
  if (session) return AuthStatus::Degraded;
  return AuthStatus::Anonymous;
}

std::optional<int64_t> expiry_of(const std::optional<Json>& session) {
  return session ? session_expiry_ms(*session) : std::nullopt;
}

std::optional<std::string> refresh_token_of(const std::optional<Json>& session) {
  return session ? session_refresh_token(*session) : std::nullopt;
}

const char* flag(bool value) { return value ? "true" : "false"; }

std::string counts_detail(const AuthStateSnapshot& snapshot, const char* session_word, bool session,
                          bool refresh_token) {
  return "status=" + auth_status_log_form(snapshot.status) + " " + session_word + "=" + flag(session) +
         " refreshToken=" + flag(refresh_token) + " models=" + std::to_string(snapshot.models.size()) +
         " records=" + std::to_string(snapshot.call_records.size());
}

// The refresh time the cached points carry: the first of its members that
// reads as an epoch number.
std::optional<int64_t> points_refreshed_at(const Json& points) {
  for (const char* member : {"refreshedAtMs", "refreshedAt", "sourceUpdatedAt"}) {
    auto it = points.find(member);
    if (it == points.end()) continue;
    if (auto at = parse_epoch_number(*it)) return at;
  }
  return std::nullopt;
}

int64_t saturating_difference(int64_t a, int64_t b) {
  if (b < 0 && a > std::numeric_limits<int64_t>::max() + b) return std::numeric_limits<int64_t>::max();
  if (b > 0 && a < std::numeric_limits<int64_t>::min() + b) return std::numeric_limits<int64_t>::min();
  return a - b;
}

}  // namespace

std::optional<int64_t> next_refresh_time(std::optional<int64_t> expiry_ms) {
  if (!expiry_ms || *expiry_ms <= 0) return std::nullopt;
  return saturating_difference(*expiry_ms, kRefreshLeadMs);
}

Result<AuthStateSnapshot> init_auth_runtime(AppState& state) {
  ZARVO_TRY_ASSIGN(AuthCacheRecord record, restore_auth_state_into_settings(state));
  std::optional<std::string> refresh_token = refresh_token_of(record.session);
  auto snapshot = state.auth_runtime.with([&](AuthRuntime& runtime) {
    runtime.session = record.session;
    runtime.points = record.points;
    runtime.models = record.models;
    runtime.call_records = record.call_records;
    runtime.refresh_token = refresh_token;
    runtime.last_refresh_at.reset();
    if (!is_blank(record.updated_at)) runtime.last_refresh_at = trim_text(record.updated_at);
    runtime.last_refresh_at_ms.reset();
    if (record.updated_at_ms > 0) runtime.last_refresh_at_ms = record.updated_at_ms;
    runtime.next_refresh_at_ms = next_refresh_time(expiry_of(record.session));
    runtime.status = derive_auth_status(record.session, refresh_token);
    return build_auth_state_snapshot(runtime);
  });
  if (!snapshot.ok()) return snapshot;
  log_auth_event(state, "init",
                 counts_detail(*snapshot, "cacheSession", record.session.has_value(), refresh_token.has_value()));
  emit_auth_state_events(*snapshot);
  return snapshot;
}

Result<AuthStateSnapshot> sync_auth_runtime_from_settings(AppState& state, const Json& settings) {
  struct Takeover {
    AuthStateSnapshot before, after;
    AuthCacheRecord record;
    std::optional<Json> session;
    bool refresh_token = false;
    uint64_t sequence = 0;
  };
  // Reads the settings' sign-in and applies it in one section of the runtime
  // lock, where the file write also takes its place in the write order.
  auto take_over = [&state](const Json& from) {
    AuthCacheRecord record = auth_cache_record_from_settings(from);
    std::optional<Json> session = read_stored_session_object(from);
    std::optional<std::string> refresh_token = refresh_token_of(session);
    std::optional<Json> normalized = normalize_session_object(session, refresh_token);
    return state.auth_runtime.with([&](AuthRuntime& runtime) {
      Takeover out;
      out.before = build_auth_state_snapshot(runtime);
      runtime.session = normalized;
      runtime.points = record.points;
      runtime.models = record.models;
      runtime.call_records = record.call_records;
      runtime.refresh_token = refresh_token;
      runtime.last_refresh_at = record.updated_at;
      runtime.last_refresh_at_ms = record.updated_at_ms;
      runtime.next_refresh_at_ms = next_refresh_time(expiry_of(session));
      runtime.degraded_reason.reset();
      runtime.last_error.reset();
      runtime.last_error_kind.reset();
      runtime.status = derive_auth_status(normalized, refresh_token);
      out.after = build_auth_state_snapshot(runtime);
      out.refresh_token = refresh_token.has_value();
      out.sequence = take_auth_cache_sequence();
      out.record = std::move(record);
      out.session = std::move(session);
      return out;
    });
  };
  // Two updates may commit in one order and reach this point in the other.
  // Taking the stored settings over, under the store lock (taken first),
  // makes the last takeover carry the last commit, so neither the runtime
  // nor the file ends with the older sign-in. The caller's copy stands in
  // only when the store cannot be read.
  auto stored = with_store(state, [&](const AppStore& store) { return take_over(store_settings(store)); });
  Result<Takeover> change = stored.ok() ? std::move(stored).value() : take_over(settings);
  if (!change.ok()) return std::move(change).take_error();
  // The runtime now holds these credentials: no log line may show them.
  if (change->session) register_secrets_in(*change->session);
  if (change->before != change->after) {
    log_auth_event(state, "sync",
                   counts_detail(change->after, "session", change->after.session.has_value(), change->refresh_token));
    emit_auth_state_events(change->after);
  }
  persist_auth_cache_in_background(state.store_path, std::move(change->record), change->sequence);
  return std::move(change->after);
}

Json settings_with_auth_state(const Json& settings, const AuthRuntime& runtime) {
  Json copy = settings;
  AuthCacheRecord mirrored;
  mirrored.session = runtime.session;
  mirrored.points = runtime.points;
  mirrored.models = runtime.models;
  mirrored.call_records = runtime.call_records;
  mirror_auth_cache_into_settings(copy, mirrored);
  if (auto normalized = normalize_session_object(runtime.session, runtime.refresh_token))
    put_session_setting(copy, normalized);
  return copy;
}

Json settings_with_auth_state(const AppState& state, const Json& settings) {
  auto merged =
      state.auth_runtime.with([&](AuthRuntime& runtime) { return settings_with_auth_state(settings, runtime); });
  return merged.ok() ? std::move(merged).value() : settings;
}

bool official_data_is_stale(const AppState& state) {
  const int64_t now = now_millis();
  auto stale = state.auth_runtime.with([&](AuthRuntime& runtime) {
    if (!runtime.session && !runtime.refresh_token) return false;
    if (runtime.status == AuthStatus::ReauthRequired) return false;
    if (runtime.status == AuthStatus::Restoring) return true;
    if (runtime.next_refresh_at_ms && *runtime.next_refresh_at_ms <= now) return true;
    if (!runtime.points || !runtime.points->is_object()) return true;
    std::optional<int64_t> refreshed = points_refreshed_at(*runtime.points);
    if (!refreshed || *refreshed < 1) return true;
    return saturating_difference(now, *refreshed) >= kPointsFreshForMs;
  });
  return stale.ok() && *stale;
}

}  // namespace zarvo
