// The auth runtime: failure classes, the snapshot's members and order, the
// status transitions and the generation guard, the two events, a poisoned
// lock, and that nothing is emitted while the runtime's lock is held.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "auth/auth_runtime.h"
#include "events/event_sink.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

void set_runtime(AppState& state, AuthRuntime runtime) {
  ASSERT_TRUE(state.auth_runtime.with([&](AuthRuntime& r) { r = std::move(runtime); }).ok());
}

AuthRuntime runtime_of(AppState& state) {
  auto copy = state.auth_runtime.with([](AuthRuntime& r) { return r; });
  EXPECT_TRUE(copy.ok());
  return copy.ok() ? *copy : AuthRuntime{};
}

AuthRuntime signed_in_runtime() {
  AuthRuntime runtime;
  runtime.status = AuthStatus::Authenticated;
  runtime.session = Json{{"accessToken", "at-1"},
                         {"refresh_token", "rt-1"},
                         {"apiKey", "key-1"},
                         {"user", {{"name", "Li"}}},
                         {"expiresAt", 1700000000000}};
  runtime.refresh_token = "rt-1";
  runtime.points = Json{{"balance", 5}};
  runtime.models = {Json{{"id", "m1"}}};
  runtime.call_records = {Json{{"id", "c1"}}};
  runtime.last_refresh_at = "1700000000000";
  runtime.next_refresh_at_ms = 1699999700000;
  runtime.generation = 7;
  return runtime;
}

TEST(ClassifyAuthFailure, FirstMatchingRuleDecides) {
  struct Case {
    const char* message;
    AuthErrorKind kind;
  } cases[] = {
      {"INVALID_GRANT: no", AuthErrorKind::ReauthRequired},
      {"refresh token revoked", AuthErrorKind::ReauthRequired},
      {"Refresh Token Reuse detected (401)", AuthErrorKind::ReauthRequired},
      {"登录失败：账号已禁用", AuthErrorKind::ReauthRequired},
      {"invalid refresh token", AuthErrorKind::ReauthRequired},
      {"请迁移旧账号体系", AuthErrorKind::ReauthRequired},
      {"Legacy Account Realm", AuthErrorKind::ReauthRequired},
      {"HTTP 401 timeout", AuthErrorKind::UnauthorizedRecoverable},
      {"Unauthorized", AuthErrorKind::UnauthorizedRecoverable},
      {"operation timed out", AuthErrorKind::NetworkTransient},
      {"connection refused", AuthErrorKind::NetworkTransient},
      {"Network unreachable", AuthErrorKind::NetworkTransient},
      {"503 Temporarily UNAVAILABLE", AuthErrorKind::NetworkTransient},
      {"HTTP 502", AuthErrorKind::ServerTransient},
      {"bad gateway", AuthErrorKind::ServerTransient},
      {"internal server error", AuthErrorKind::ServerTransient},
      {"", AuthErrorKind::MalformedResponse},
      {"   ", AuthErrorKind::MalformedResponse},
      {"unexpected reply", AuthErrorKind::MalformedResponse},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_auth_failure(c.message), c.kind) << c.message;
}

TEST(AuthSnapshot, ElevenMembersInOrderWithoutSecrets) {
  AuthStateSnapshot snapshot = build_auth_state_snapshot(signed_in_runtime());
  const std::string text = auth_snapshot_text(snapshot);
  size_t at = 0;
  for (const char* key : {"status", "loggedIn", "session", "points", "models", "callRecords", "degradedReason",
                          "lastError", "lastErrorKind", "lastRefreshAt", "nextRefreshAtMs"}) {
    size_t found = text.find("\"" + std::string(key) + "\":", at);
    ASSERT_NE(found, std::string::npos) << key << " in " << text;
    at = found;
  }
  for (const char* secret : {"at-1", "rt-1", "key-1", "accessToken", "refresh_token", "apiKey"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  Json value = auth_snapshot_to_value(snapshot);
  EXPECT_EQ(value.size(), 11u);
  EXPECT_EQ(value["status"], "authenticated");
  EXPECT_EQ(value["session"], (Json{{"user", {{"name", "Li"}}}, {"expiresAt", 1700000000000}}));
  EXPECT_EQ(value["lastErrorKind"], nullptr);
  EXPECT_EQ(value["nextRefreshAtMs"], 1699999700000);

  struct Case {
    const char* name;
    std::optional<Json> session;
    std::optional<std::string> refresh_token;
    bool logged_in;
  } cases[] = {
      {"nothing", std::nullopt, std::nullopt, false},
      {"session as text", Json("text"), std::nullopt, true},
      {"session as number", Json(5), std::nullopt, true},
      {"refresh token alone", std::nullopt, "rt", true},
  };
  for (const Case& c : cases) {
    AuthRuntime runtime;
    runtime.session = c.session;
    runtime.refresh_token = c.refresh_token;
    AuthStateSnapshot shown = build_auth_state_snapshot(runtime);
    EXPECT_EQ(shown.logged_in, c.logged_in) << c.name;
    EXPECT_EQ(shown.session, std::nullopt) << c.name;
  }
}

TEST(AuthRuntimeTransitions, StatusErrorsGenerationAndTraceLines) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json{{"debug_log_enabled", true}});
  testing::ScopedRecordingSink sink;

  // Degraded needs something to degrade; without it the status is anonymous.
  auto lone = mark_auth_degraded(*state, "connection reset", AuthErrorKind::NetworkTransient);
  ASSERT_TRUE(lone.ok());
  EXPECT_EQ(lone->status, AuthStatus::Anonymous);
  EXPECT_EQ(lone->degraded_reason, "connection reset");
  EXPECT_EQ(lone->last_error, "connection reset");
  EXPECT_EQ(lone->last_error_kind, AuthErrorKind::NetworkTransient);

  set_runtime(*state, signed_in_runtime());
  auto generation = current_auth_generation(*state);
  ASSERT_TRUE(generation.ok());
  EXPECT_EQ(*generation, 7u);
  EXPECT_TRUE(*auth_generation_is_current(*state, 7));

  ASSERT_EQ(enter_auth_refreshing(*state)->status, AuthStatus::Refreshing);
  auto degraded = mark_auth_degraded(*state, "HTTP 503", AuthErrorKind::ServerTransient);
  EXPECT_EQ(degraded->status, AuthStatus::Degraded);
  EXPECT_TRUE(degraded->session.has_value());
  EXPECT_EQ(runtime_of(*state).generation, 7u);

  auto reauth = enter_reauth_required(*state, "invalid_grant");
  ASSERT_TRUE(reauth.ok());
  EXPECT_EQ(reauth->status, AuthStatus::ReauthRequired);
  EXPECT_FALSE(reauth->logged_in);
  EXPECT_EQ(reauth->session, std::nullopt);
  EXPECT_EQ(reauth->last_error_kind, AuthErrorKind::ReauthRequired);
  EXPECT_EQ(reauth->points, (Json{{"balance", 5}}));
  EXPECT_EQ(reauth->models.size(), 1u);
  EXPECT_EQ(reauth->call_records.size(), 1u);
  EXPECT_EQ(reauth->next_refresh_at_ms, 1699999700000);
  EXPECT_FALSE(*auth_generation_is_current(*state, 7));
  EXPECT_EQ(runtime_of(*state).refresh_token, std::nullopt);

  ASSERT_TRUE(force_reauth_required(*state, "expired").ok());
  EXPECT_EQ(runtime_of(*state).generation, 9u);

  // Sign-out returns to the initial record but keeps the generation.
  auto out = logout_auth_runtime(*state);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out, build_auth_state_snapshot(AuthRuntime{}));
  EXPECT_EQ(runtime_of(*state).generation, 9u);

  EXPECT_EQ(*advance_auth_generation(*state, "sign-in"), 10u);
  set_runtime(*state, AuthRuntime{.generation = std::numeric_limits<uint64_t>::max()});
  EXPECT_EQ(*advance_auth_generation(*state, "sign-in"), std::numeric_limits<uint64_t>::max());
  ASSERT_TRUE(enter_reauth_required(*state, "x").ok());
  EXPECT_EQ(runtime_of(*state).generation, std::numeric_limits<uint64_t>::max());

  // Seven transitions, each with its two events; generation moves send none.
  EXPECT_EQ(sink->named("auth:state-changed").size(), 7u);
  EXPECT_EQ(sink->named("auth:data-changed").size(), 7u);

  // One trace line per operation, newest first in the kept list.
  auto lines = state->store->with([](AppStore& store) { return store.debug_logs; });
  ASSERT_TRUE(lines.ok());
  const std::vector<std::string> expected = {
      "[auth] reauth-required x",
      "[auth] generation reason=sign-in generation=18446744073709551615",
      "[auth] generation reason=sign-in generation=10",
      "[auth] logout cleared runtime and file-backed auth state",
      "[auth] reauth-required expired",
      "[auth] reauth-required invalid_grant",
      "[auth] degraded kind=ServerTransient message=HTTP 503",
      "[auth] refreshing entered refreshing state",
      "[auth] degraded kind=NetworkTransient message=connection reset",
  };
  ASSERT_EQ(lines->size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string& line = (*lines)[i];
    ASSERT_GE(line.size(), expected[i].size());
    EXPECT_EQ(line.substr(line.size() - expected[i].size()), expected[i]) << line;
    EXPECT_NE(line.find(" | [auth] "), std::string::npos) << line;
  }
}

TEST(AuthRuntimeEvents, StateThenDataInOrder) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  set_runtime(*state, signed_in_runtime());
  testing::ScopedRecordingSink sink;
  auto snapshot = enter_auth_refreshing(*state);
  ASSERT_TRUE(snapshot.ok());
  auto events = sink->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "auth:state-changed");
  EXPECT_EQ(events[0].payload_text, auth_snapshot_text(*snapshot));
  EXPECT_EQ(events[1].name, "auth:data-changed");
  EXPECT_EQ(events[1].payload_text.rfind("{\"points\":{\"balance\":5},\"models\":[{\"id\":\"m1\"}],"
                                         "\"callRecords\":[{\"id\":\"c1\"}],\"updatedAt\":\"",
                                         0),
            0u)
      << events[1].payload_text;

  sink->clear();
  ASSERT_TRUE(logout_auth_runtime(*state).ok());
  Json data = sink->named("auth:data-changed").at(0).payload();
  EXPECT_EQ(data["points"], nullptr);
  EXPECT_EQ(data["models"], Json::array());
  EXPECT_FALSE(data["updatedAt"].get<std::string>().empty());
}

TEST(AuthRuntimeLock, PoisonedLockFailsEveryOperationAndEmitsNothing) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  state->auth_runtime.mark_broken();
  testing::ScopedRecordingSink sink;
  const std::string poisoned = "Auth runtime lock is poisoned";
  EXPECT_EQ(current_auth_generation(*state).error(), poisoned);
  EXPECT_EQ(auth_generation_is_current(*state, 0).error(), poisoned);
  EXPECT_EQ(advance_auth_generation(*state, "r").error(), poisoned);
  EXPECT_EQ(auth_state_snapshot(*state).error(), poisoned);
  EXPECT_EQ(enter_auth_refreshing(*state).error(), poisoned);
  EXPECT_EQ(mark_auth_degraded(*state, "m", AuthErrorKind::MalformedResponse).error(), poisoned);
  EXPECT_EQ(enter_reauth_required(*state, "m").error(), poisoned);
  EXPECT_EQ(force_reauth_required(*state, "m").error(), poisoned);
  EXPECT_EQ(logout_auth_runtime(*state).error(), poisoned);
  EXPECT_TRUE(sink->events().empty());
}

// Asks for the runtime's lock from another thread at every event: an event
// sent while the emitting thread still holds it would find the lock taken.
class LockProbingSink : public EventSink {
 public:
  explicit LockProbingSink(const AppState& state) : state_(state) {}
  void emit(std::string_view, const std::string&) override {
    ++events;
    auto probe = std::async(std::launch::async, [this] { return current_auth_generation(state_).ok(); });
    if (probe.wait_for(std::chrono::seconds(10)) != std::future_status::ready) ++emitted_under_lock;
  }
  std::atomic<int> events{0};
  std::atomic<int> emitted_under_lock{0};

 private:
  const AppState& state_;
};

TEST(AuthRuntimeLock, EventsLeaveAfterTheLockIsReleased) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  set_runtime(*state, signed_in_runtime());
  auto sink = std::make_shared<LockProbingSink>(*state);
  auto previous = current_event_sink();
  set_event_sink(sink);
  (void)enter_auth_refreshing(*state);
  (void)mark_auth_degraded(*state, "m", AuthErrorKind::ServerTransient);
  (void)enter_reauth_required(*state, "m");
  (void)logout_auth_runtime(*state);
  set_event_sink(previous);
  EXPECT_EQ(sink->events.load(), 8);
  EXPECT_EQ(sink->emitted_under_lock.load(), 0);
}

}  // namespace
}  // namespace zarvo
