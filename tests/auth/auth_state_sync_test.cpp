// The runtime kept in line with the settings: start-up from the file or an
// older version's settings, the takeover after an official update, the
// mirror into a settings copy, the next refresh time, and the staleness test.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "auth/auth_cache_file.h"
#include "auth/auth_runtime.h"
#include "auth/auth_state_sync.h"
#include "helpers/time_ids.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

Json live_settings(AppState& state) {
  auto settings = with_store(state, [](const AppStore& store) { return store.settings; });
  EXPECT_TRUE(settings.ok());
  return settings.ok() ? *settings : Json();
}

std::vector<std::string> trace_lines(AppState& state) {
  auto lines = with_store(state, [](const AppStore& store) { return store.debug_logs; });
  return lines.ok() ? *lines : std::vector<std::string>{};
}

// Whether a kept trace line ends with `expected`. The log's redaction masks
// the "refreshToken=…" word whatever it says, so that word is compared masked.
bool has_trace_line(const std::vector<std::string>& lines, std::string expected) {
  for (const char* word : {"refreshToken=true", "refreshToken=false"})
    if (size_t at = expected.find(word); at != std::string::npos)
      expected.replace(at, std::strlen(word), "[REDACTED_SECRET]");
  for (const auto& line : lines)
    if (line.size() >= expected.size() && line.compare(line.size() - expected.size(), expected.size(), expected) == 0)
      return true;
  return false;
}

// Puts the settings in the store, as a committed official update leaves them.
void commit_settings(AppState& state, const Json& settings) {
  auto changed = change_app_settings(state, [&](Json& stored, bool&) -> Result<Json> {
    stored = settings;
    return Json();
  });
  ASSERT_TRUE(changed.ok());
}

AuthRuntime runtime_of(AppState& state) {
  auto copy = state.auth_runtime.with([](AuthRuntime& r) { return r; });
  return copy.ok() ? *copy : AuthRuntime{};
}

TEST(InitAuthRuntime, StatusFromFileOrOlderSettings) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: none
    Json settings;
    AuthStatus status;
    std::string line_tail;
  } cases[] = {
      {"nothing anywhere", nullptr, Json::object(), AuthStatus::Anonymous,
       "[auth] init status=Anonymous cacheSession=false refreshToken=false models=0 records=0"},
      {"older settings with only a refresh token",
       nullptr,
       {{settings_key::kAuthSession, R"({"accessToken":"","refreshToken":"rt-000002"})"},
        {settings_key::kAuthPoints, "7"},
        {settings_key::kOfficialModels, R"([{"id":"m"}])"},
        {settings_key::kAuthCallRecords, R"([1,2])"}},
       AuthStatus::Restoring,
       "[auth] init status=Restoring cacheSession=true refreshToken=true models=1 records=2"},
      {"file with a signed-in session", R"({"session":{"accessToken":"at-000003"},"updatedAt":"5","updatedAtMs":5})",
       Json::object(), AuthStatus::Authenticated,
       "[auth] init status=Authenticated cacheSession=true refreshToken=false models=0 records=0"},
      {"session without tokens", R"({"session":{"user":{}}})", Json::object(), AuthStatus::Degraded,
       "[auth] init status=Degraded cacheSession=true refreshToken=false models=0 records=0"},
      {"empty object", "{}", Json::object(), AuthStatus::Anonymous,
       "[auth] init status=Anonymous cacheSession=false refreshToken=false models=0 records=0"},
  };
  for (const Case& c : cases) {
    testing::TempEnv env;
    Json settings = c.settings;
    settings[settings_key::kDebugLogEnabled] = true;
    auto state = testing::make_test_app_state(env, settings);
    if (c.file) testing::write_file(env.app_data() / "auth-state.json", c.file);
    testing::ScopedRecordingSink sink;
    auto snapshot = init_auth_runtime(*state);
    ASSERT_TRUE(snapshot.ok()) << c.name << ": " << snapshot.error();
    EXPECT_EQ(snapshot->status, c.status) << c.name;
    EXPECT_EQ(runtime_of(*state).status, c.status) << c.name;
    EXPECT_TRUE(has_trace_line(trace_lines(*state), c.line_tail)) << c.name;
    EXPECT_EQ(sink->names(), (std::vector<std::string>{"auth:state-changed", "auth:data-changed"})) << c.name;
    if (c.status == AuthStatus::Anonymous) {
      EXPECT_EQ(live_settings(*state)[settings_key::kAuthSession], "") << c.name;
    }
  }
}

TEST(InitAuthRuntime, TimesFromTheFile) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  testing::write_file(
      env.app_data() / "auth-state.json",
      R"({"session":{"accessToken":"a","expires_at":"1700000000123"},"updatedAt":" 42 ","updatedAtMs":42})");
  ASSERT_TRUE(init_auth_runtime(*state).ok());
  AuthRuntime runtime = runtime_of(*state);
  EXPECT_EQ(runtime.last_refresh_at, "42");
  EXPECT_EQ(runtime.last_refresh_at_ms, 42);
  EXPECT_EQ(runtime.next_refresh_at_ms, 1700000000123 - 300000);
  // The runtime keeps the session as read; the settings get the normalised one.
  EXPECT_FALSE(runtime.session->contains("tokenType"));
  EXPECT_NE(live_settings(*state)[settings_key::kAuthSession].get<std::string>().find("\"tokenType\":\"Bearer\""),
            std::string::npos);
}

TEST(InitAuthRuntime, MalformedFileFailsAndIsKeptAside) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json{{settings_key::kAuthSession, R"({"accessToken":"x"})"}});
  testing::write_file(env.app_data() / "auth-state.json", R"({"session": )");
  const Json before = live_settings(*state);
  ::testing::internal::CaptureStderr();
  auto snapshot = init_auth_runtime(*state);
  ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(snapshot.ok());
  EXPECT_EQ(live_settings(*state), before);
  EXPECT_EQ(runtime_of(*state).status, AuthStatus::Anonymous);
  EXPECT_FALSE(fs::exists(env.app_data() / "auth-state.json"));
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(env.app_data()))
    if (entry.path().filename().string().rfind("auth-state.json.corrupt-", 0) == 0) {
      ++aside;
      EXPECT_EQ(testing::read_file(entry.path()), R"({"session": )");
    }
  EXPECT_EQ(aside, 1);
}

TEST(NextRefreshTime, FiveMinutesBeforeAKnownExpiry) {
  const int64_t min = std::numeric_limits<int64_t>::min();
  struct Case {
    std::optional<int64_t> expiry;
    std::optional<int64_t> next;
  } cases[] = {
      {1700000000123, 1700000000123 - 300000},
      {1, 1 - 300000},
      // An unknown expiry is stored as 0: it must not make the session due
      // at every request.
      {0, std::nullopt},
      {-5, std::nullopt},
      {min + 1, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(next_refresh_time(c.expiry), c.next) << c.expiry.value_or(-1);
}

TEST(OfficialDataIsStale, Table) {
  const int64_t now = now_millis();
  struct Case {
    const char* name;
    AuthStatus status;
    bool session;
    std::optional<int64_t> next_refresh;
    std::optional<Json> points;
    bool stale;
  } cases[] = {
      {"anonymous", AuthStatus::Anonymous, false, std::nullopt, std::nullopt, false},
      {"reauth required", AuthStatus::ReauthRequired, true, now - 1, std::nullopt, false},
      {"restoring", AuthStatus::Restoring, true, now + 600000, Json{{"refreshedAtMs", now}}, true},
      {"next refresh has come", AuthStatus::Authenticated, true, now - 1, Json{{"refreshedAtMs", now}}, true},
      {"points 30 s old", AuthStatus::Authenticated, true, now + 600000, Json{{"refreshedAtMs", now - 30000}}, false},
      {"points 60 s old", AuthStatus::Authenticated, true, now + 600000, Json{{"refreshedAtMs", now - 60000}}, true},
      {"refreshedAtMs 0 decides", AuthStatus::Authenticated, true, std::nullopt,
       Json{{"refreshedAtMs", 0}, {"refreshedAt", now}}, true},
      {"unreadable first member passes on", AuthStatus::Authenticated, true, std::nullopt,
       Json{{"refreshedAtMs", "yesterday"}, {"refreshedAt", now - 1000}}, false},
      {"seconds count", AuthStatus::Authenticated, true, std::nullopt, Json{{"sourceUpdatedAt", now / 1000}}, false},
      {"points without a time", AuthStatus::Authenticated, true, std::nullopt, Json{{"balance", 1}}, true},
      {"points not an object", AuthStatus::Authenticated, true, std::nullopt, Json(5), true},
      {"no points", AuthStatus::Degraded, true, std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    testing::TempEnv env;
    auto state = testing::make_test_app_state(env, Json::object());
    ASSERT_TRUE(state->auth_runtime
                    .with([&](AuthRuntime& r) {
                      r.status = c.status;
                      if (c.session) r.session = Json{{"accessToken", "a"}};
                      r.next_refresh_at_ms = c.next_refresh;
                      r.points = c.points;
                    })
                    .ok());
    EXPECT_EQ(official_data_is_stale(*state), c.stale) << c.name;
  }
  testing::TempEnv env;
  auto broken = testing::make_test_app_state(env, Json::object());
  broken->auth_runtime.mark_broken();
  EXPECT_FALSE(official_data_is_stale(*broken));
}

TEST(SyncAuthRuntime, TakesTheSettingsOverAndRewritesTheFile) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json{{settings_key::kDebugLogEnabled, true}});
  ASSERT_TRUE(state->auth_runtime
                  .with([](AuthRuntime& r) {
                    r.status = AuthStatus::Degraded;
                    r.last_error = "HTTP 503";
                    r.last_error_kind = AuthErrorKind::ServerTransient;
                    r.generation = 3;
                  })
                  .ok());
  const Json settings = {{settings_key::kDebugLogEnabled, true},
                         {settings_key::kAuthSession,
                          R"({"accessToken":"at-sync-01","refresh_token":"rt-sync-01","expiresAt":0})"},
                         {settings_key::kAuthPoints, R"({"balance":3})"},
                         {settings_key::kOfficialModels, R"([{"id":"m1"},{"id":"m2"}])"}};
  commit_settings(*state, settings);
  testing::ScopedRecordingSink sink;
  auto snapshot = sync_auth_runtime_from_settings(*state, settings);
  ASSERT_TRUE(snapshot.ok());
  EXPECT_EQ(snapshot->status, AuthStatus::Authenticated);
  EXPECT_EQ(snapshot->last_error, std::nullopt);
  EXPECT_EQ(snapshot->last_error_kind, std::nullopt);
  EXPECT_EQ(snapshot->next_refresh_at_ms, std::nullopt);
  EXPECT_EQ(snapshot->models.size(), 2u);
  AuthRuntime runtime = runtime_of(*state);
  EXPECT_EQ(runtime.refresh_token, "rt-sync-01");
  EXPECT_EQ((*runtime.session)["refreshToken"], "rt-sync-01");
  EXPECT_EQ(runtime.generation, 3u);
  EXPECT_EQ(sink->names(), (std::vector<std::string>{"auth:state-changed", "auth:data-changed"}));
  EXPECT_TRUE(has_trace_line(trace_lines(*state),
                             "[auth] sync status=Authenticated session=true refreshToken=true models=2 records=0"));

  ASSERT_TRUE(wait_for_auth_cache_writes(std::chrono::seconds(10)));
  auto stored = read_auth_cache_file(state->store_path);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ((*stored->session)["accessToken"], "at-sync-01");
  EXPECT_EQ(stored->models.size(), 2u);

  // A sign-out's settings take the session out of the runtime and the file.
  commit_settings(*state, Json{{settings_key::kAuthSession, ""}});
  ASSERT_TRUE(sync_auth_runtime_from_settings(*state, Json{{settings_key::kAuthSession, ""}}).ok());
  ASSERT_TRUE(wait_for_auth_cache_writes(std::chrono::seconds(10)));
  EXPECT_EQ(runtime_of(*state).status, AuthStatus::Anonymous);
  EXPECT_EQ(read_auth_cache_file(state->store_path)->session, std::nullopt);

  state->auth_runtime.mark_broken();
  EXPECT_EQ(sync_auth_runtime_from_settings(*state, settings).error(), "Auth runtime lock is poisoned");
}

TEST(SyncAuthRuntime, TheLatestCommitWinsOverlappingTakeovers) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const Json signed_in = {{settings_key::kAuthSession, R"({"accessToken":"at-later-01"})"}};
  const Json signed_out = {{settings_key::kAuthSession, ""}};
  // A sign-out committed first reaches its takeover after the sign-in that
  // committed later: the runtime and the file keep the sign-in.
  commit_settings(*state, signed_in);
  ASSERT_TRUE(sync_auth_runtime_from_settings(*state, signed_in).ok());
  ASSERT_TRUE(sync_auth_runtime_from_settings(*state, signed_out).ok());
  ASSERT_TRUE(wait_for_auth_cache_writes(std::chrono::seconds(10)));
  EXPECT_EQ(runtime_of(*state).status, AuthStatus::Authenticated);
  auto stored = read_auth_cache_file(state->store_path);
  ASSERT_TRUE(stored.ok() && stored->session);
  EXPECT_EQ((*stored->session)["accessToken"], "at-later-01");

  // Many takeovers at once end with what the store holds last.
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      Json mine = {{settings_key::kAuthSession, "{\"accessToken\":\"at-" + std::to_string(i) + "\"}"}};
      commit_settings(*state, mine);
      (void)sync_auth_runtime_from_settings(*state, mine);
    });
  for (auto& t : threads) t.join();
  ASSERT_TRUE(wait_for_auth_cache_writes(std::chrono::seconds(10)));
  Json last = Json::parse(live_settings(*state)[settings_key::kAuthSession].get<std::string>());
  EXPECT_EQ((*runtime_of(*state).session)["accessToken"], last["accessToken"]);
  EXPECT_EQ((*read_auth_cache_file(state->store_path)->session)["accessToken"], last["accessToken"]);

  // Without a readable store the caller's copy is taken over.
  state->store->mark_broken();
  ASSERT_TRUE(sync_auth_runtime_from_settings(*state, signed_out).ok());
  ASSERT_TRUE(wait_for_auth_cache_writes(std::chrono::seconds(10)));
  EXPECT_EQ(runtime_of(*state).status, AuthStatus::Anonymous);
}

TEST(SettingsWithAuthState, MirrorsTheRuntimeIntoACopy) {
  const Json settings = {{settings_key::kAuthSession, "kept"},
                         {settings_key::kOfficialModels, R"([{"id":"old"}])"},
                         {settings_key::kAuthCallRecords, R"([{"id":"old"}])"}};
  // No session and empty lists: the copy keeps what the settings hold.
  EXPECT_EQ(settings_with_auth_state(settings, AuthRuntime{}), settings);

  AuthRuntime runtime;
  runtime.session = Json{{"accessToken", "at"}};
  runtime.refresh_token = "rt";
  runtime.points = Json{{"balance", 1}};
  runtime.models = {Json{{"id", "new"}}};
  Json copy = settings_with_auth_state(settings, runtime);
  EXPECT_EQ(Json::parse(copy[settings_key::kAuthSession].get<std::string>()),
            (Json{{"accessToken", "at"}, {"refreshToken", "rt"}, {"tokenType", "Bearer"}, {"expiresAt", 0}}));
  EXPECT_EQ(copy[settings_key::kAuthPoints], R"({"balance":1})");
  EXPECT_EQ(copy[settings_key::kOfficialModels], R"([{"id":"new"}])");
  EXPECT_EQ(copy[settings_key::kAuthCallRecords], R"([{"id":"old"}])");

  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  state->auth_runtime.mark_broken();
  EXPECT_EQ(settings_with_auth_state(*state, settings), settings);
}

}  // namespace
}  // namespace zarvo
