// The in-memory record of the official sign-in (AuthRuntime), its status and
// failure kinds, and the snapshot the front end and the channel replies see.
// The application state holds the runtime behind a lock of its own
// (AppState::auth_runtime); the operations are in auth/auth_runtime.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "records/record.h"

namespace zarvo {

// The text every operation on a poisoned runtime lock fails with.
inline constexpr const char* kAuthRuntimeLockPoisoned = "Auth runtime lock is poisoned";

enum class AuthStatus { Anonymous, Restoring, Authenticated, Refreshing, Degraded, ReauthRequired };
constexpr std::array<std::string_view, 6> variant_names(AuthStatus) {
  return {"anonymous", "restoring", "authenticated", "refreshing", "degraded", "reauthRequired"};
}

enum class AuthErrorKind {
  NetworkTransient,
  ServerTransient,
  UnauthorizedRecoverable,
  ReauthRequired,
  MalformedResponse
};
constexpr std::array<std::string_view, 5> variant_names(AuthErrorKind) {
  return {"networkTransient", "serverTransient", "unauthorizedRecoverable", "reauthRequired", "malformedResponse"};
}

// The runtime as it starts, and as a sign-out leaves it (generation kept).
struct AuthRuntime {
  AuthStatus status = AuthStatus::Anonymous;
  // The session object with its tokens; the snapshot leaves them out.
  std::optional<Json> session;
  std::optional<std::string> refresh_token;
  std::optional<Json> points;
  std::vector<Json> models;
  std::vector<Json> call_records;
  // Decimal milliseconds since the epoch, and the same as a number.
  std::optional<std::string> last_refresh_at;
  std::optional<int64_t> last_refresh_at_ms;
  // When the session should next be renewed: its expiry less five minutes.
  std::optional<int64_t> next_refresh_at_ms;
  std::optional<std::string> degraded_reason;
  std::optional<std::string> last_error;
  std::optional<AuthErrorKind> last_error_kind;
  // Counts sign-in changes; work started under an older value drops its result.
  uint64_t generation = 0;
};

// The runtime without its secrets: eleven members in this order, an absent
// value written as null. Equal snapshots mean nothing the front end sees changed.
struct AuthStateSnapshot {
  AuthStatus status = AuthStatus::Anonymous;
  bool logged_in = false;
  std::optional<Json> session;
  std::optional<Json> points;
  std::vector<Json> models;
  std::vector<Json> call_records;
  std::optional<std::string> degraded_reason;
  std::optional<std::string> last_error;
  std::optional<AuthErrorKind> last_error_kind;
  std::optional<std::string> last_refresh_at;
  std::optional<int64_t> next_refresh_at_ms;

  bool operator==(const AuthStateSnapshot&) const = default;

  static constexpr std::string_view record_name = "AuthStateSnapshot";
  template <class Self = AuthStateSnapshot>
  static constexpr auto record_fields() {
    return std::tuple{field("status", &Self::status),
                      field("loggedIn", &Self::logged_in),
                      field("session", &Self::session),
                      field("points", &Self::points),
                      field("models", &Self::models),
                      field("callRecords", &Self::call_records),
                      field("degradedReason", &Self::degraded_reason),
                      field("lastError", &Self::last_error),
                      field("lastErrorKind", &Self::last_error_kind),
                      field("lastRefreshAt", &Self::last_refresh_at),
                      field("nextRefreshAtMs", &Self::next_refresh_at_ms)};
  }
};
extern template struct Codec<AuthStateSnapshot>;

// The payload of "auth:data-changed", in this order.
struct AuthDataChanged {
  std::optional<Json> points;
  std::vector<Json> models;
  std::vector<Json> call_records;
  std::string updated_at;

  static constexpr std::string_view record_name = "AuthDataChanged";
  template <class Self = AuthDataChanged>
  static constexpr auto record_fields() {
    return std::tuple{field("points", &Self::points), field("models", &Self::models),
                      field("callRecords", &Self::call_records), field("updatedAt", &Self::updated_at)};
  }
};
extern template struct Codec<AuthDataChanged>;

}  // namespace zarvo
