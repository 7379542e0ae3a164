// The background refresh of the official account's data against the fake
// service: what it stores and answers, what it does signed out, one refresh
// at a time, and that a sign-out or a key creation during it wins.
#include <thread>

#include "auth/auth_runtime.h"
#include "commands/official/api_keys/api_keys_channel.h"
#include "commands/official/official_background_jobs.h"
#include "commands/official/official_session_reset.h"
#include "official_data_fixture.h"
#include "official_support/account_caches.h"

namespace zarvo::testing {
namespace {

using DataRefresh = OfficialDataTest;

bool has_model(const Json& models, const std::string& id) {
  for (const Json& model : models)
    if (model.value("id", "") == id) return true;
  return false;
}

TEST_F(DataRefresh, SignedOutSendsNothingStoresNothingAndPrintsNothing) {
  start(signed_out_settings());
  const Json before = stored();

  Result<Json> refreshed = refresh_official_cached_data(*state);
  ASSERT_FALSE(refreshed.ok());
  EXPECT_EQ(refreshed.error(), "官方账号未登录");

  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(start_official_refresh_task(*state));
  EXPECT_TRUE(wait_until([&] { return !state->official_refresh_running.load(); }));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(service.requests().empty());
  EXPECT_EQ(stored(), before);
  EXPECT_TRUE(sink->named("settings:updated").empty());
}

TEST_F(DataRefresh, StoresProfilePointsModelsAndUsageRecordsAndAnswersThem) {
  start(signed_in_settings());
  Result<Json> refreshed = refresh_official_cached_data(*state);
  ASSERT_TRUE(refreshed.ok()) << refreshed.error();
  const Json& data = *refreshed;
  EXPECT_EQ(data["stale"], false);
  EXPECT_TRUE(has_model(data["models"], "zarvo-reasoner"));
  EXPECT_TRUE(data["records"].is_array());
  EXPECT_TRUE(data["user"].is_object() && !data["user"].empty());
  EXPECT_TRUE(data["points"].is_object());
  EXPECT_TRUE(data["refreshedAt"].is_string());

  const Json settings = stored();
  std::optional<Json> session = load_auth_session(settings);
  ASSERT_TRUE(session);
  EXPECT_EQ((*session)["user"], data["user"]);
  EXPECT_TRUE((*session)["updatedAt"].is_number_integer());
  EXPECT_TRUE(has_model(read_cached_official_models(settings), "zarvo-reasoner"));
  EXPECT_TRUE(read_cached_points(settings));
  EXPECT_EQ(read_json_list_setting(settings, settings_key::kAuthCallRecords), data["records"].get<std::vector<Json>>());

  auto logs = service.requests_to("/users/me/ai-usage-logs");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(logs[0].query.find("limit=30"), std::string::npos);
  // Every request of the refresh spoke with the session's access token.
  for (const std::string path : {"/users/me", "/users/me/points", "/users/me/ai-usage-logs"})
    for (const auto& request : service.requests_to(path)) EXPECT_EQ(request.bearer.rfind("access#", 0), 0u) << path;

  auto updates = sink->named("settings:updated");
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.back().payload()["source"], "official-background-refresh");
  auto data_updates = sink->named("zarvo-auth:data-updated");
  ASSERT_FALSE(data_updates.empty());
  EXPECT_EQ(data_updates.back().payload()["stale"], false);
}

TEST_F(DataRefresh, ASessionWithOnlyARefreshTokenIsRenewedFirst) {
  start(refresh_token_only(signed_in_settings()));

  Result<Json> refreshed = refresh_official_cached_data(*state);
  ASSERT_TRUE(refreshed.ok()) << refreshed.error();
  auto requests = service.requests();
  size_t renewal = requests.size(), profile = requests.size();
  for (size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].path == "/auth/refresh" && renewal == requests.size()) renewal = i;
    if (requests[i].path == "/users/me" && profile == requests.size()) profile = i;
  }
  ASSERT_LT(renewal, requests.size());
  ASSERT_LT(profile, requests.size());
  EXPECT_LT(renewal, profile);
  // The renewed token speaks for the requests after it.
  EXPECT_EQ(requests[profile].bearer, "access#2");
  EXPECT_TRUE(official_session_access_token(stored()));
}

TEST_F(DataRefresh, WhenEveryRequestFailsTheDataIsStaleUnlessModelsAreCached) {
  struct Case {
    bool models_cached;
    bool stale;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    auto gone = std::make_unique<FakeOfficial>();
    Json settings = signed_in_settings();
    // A service that went away: every request fails at once.
    settings[settings_key::kOfficialBaseUrl] = gone->base_url();
    gone.reset();
    if (c.models_cached) put_json_list_text(settings, settings_key::kOfficialModels, {Json{{"id", "cached-model"}}});
    put_json_value_text(settings, settings_key::kAuthPoints, Json{{"points", 7}});
    start(settings);
    sink->clear();

    Result<Json> refreshed = refresh_official_cached_data(*state);
    ASSERT_TRUE(refreshed.ok()) << refreshed.error();
    EXPECT_EQ((*refreshed)["stale"], c.stale);
    // Committed all the same, the caches keeping what they held.
    EXPECT_FALSE(sink->named("settings:updated").empty());
    EXPECT_EQ(read_cached_points(stored()), Json({{"points", 7}}));
    EXPECT_EQ(has_model(read_cached_official_models(stored()), "cached-model"), c.models_cached);
  }
}

TEST_F(DataRefresh, ASignOutDuringTheRefreshWins) {
  start(signed_in_settings());
  service.stall("/users/me/points");
  Result<Json> refreshed = Error{"not run"};
  std::thread refresh([&] { refreshed = refresh_official_cached_data(*state); });
  ASSERT_TRUE(wait_until([&] { return service.stalled_count() == 1; }));

  ASSERT_TRUE(advance_auth_generation(*state, "sign-out").ok());
  ASSERT_TRUE(change_app_settings(*state, [](Json& settings, bool&) -> Result<Json> {
                clear_official_session_settings(settings);
                return Json();
              }).ok());
  const Json signed_out = stored();
  service.release("/users/me/points");
  refresh.join();

  ASSERT_FALSE(refreshed.ok());
  EXPECT_EQ(refreshed.error(), "auth generation changed; stale update dropped");
  EXPECT_EQ(stored(), signed_out);
  EXPECT_FALSE(load_auth_session(stored()));
}

TEST_F(DataRefresh, TwoStartsRunOneRefreshAndALaterStartRunsAgain) {
  start(signed_in_settings());
  service.stall("/users/me");
  EXPECT_TRUE(start_official_refresh_task(*state));
  EXPECT_FALSE(start_official_refresh_task(*state));
  ASSERT_TRUE(wait_until([&] { return service.stalled_count() == 1; }));
  EXPECT_FALSE(start_official_refresh_task(*state));
  service.release("/users/me");
  ASSERT_TRUE(wait_until([&] { return !state->official_refresh_running.load(); }));
  EXPECT_EQ(service.requests_to("/users/me").size(), 1u);
  EXPECT_EQ(service.requests_to("/users/me/points").size(), 1u);

  EXPECT_TRUE(start_official_refresh_task(*state));
  ASSERT_TRUE(wait_until([&] { return !state->official_refresh_running.load(); }));
  EXPECT_EQ(service.requests_to("/users/me").size(), 2u);
}

TEST_F(DataRefresh, AKeyCreatedDuringTheRefreshStaysCurrent) {
  start(signed_in_settings());
  const uint64_t generation = *current_auth_generation(*state);
  service.stall("/users/me/points");
  Result<Json> refreshed = Error{"not run"};
  std::thread refresh([&] { refreshed = refresh_official_cached_data(*state); });
  ASSERT_TRUE(wait_until([&] { return service.stalled_count() == 1; }));

  Result<Json> created = official_api_keys_create(*state, Json{{"name", "laptop"}}, generation);
  ASSERT_TRUE(created.ok()) << created.error();
  const std::string key = (*created)["data"]["apiKey"];
  ASSERT_FALSE(key.empty());
  service.release("/users/me/points");
  refresh.join();
  ASSERT_TRUE(refreshed.ok()) << refreshed.error();

  const Json settings = stored();
  EXPECT_EQ(official_session_api_key(settings), key);
  EXPECT_EQ(settings.value(settings_key::kApiKey, ""), key);
  auto cache = read_json_list_setting(settings, settings_key::kAuthApiKeys);
  ASSERT_FALSE(cache.empty());
  EXPECT_EQ(cache[0]["apiKey"], key);
  EXPECT_EQ(cache[0]["isCurrent"], true);
  // The refresh's own data arrived too.
  EXPECT_TRUE(read_cached_points(settings));
}

TEST_F(DataRefresh, PointsThatCannotBeReadFailWithTheStructureMessage) {
  CannedService odd({{"/users/me/points", Json{{"success", true}, {"data", {{"greeting", "hello"}}}}}});
  start(session_at(odd.base_url(), *load_auth_session(signed_in_settings())));
  Json copy = stored();
  Result<Json> points = fetch_official_points(*state, copy, std::nullopt);
  ASSERT_FALSE(points.ok());
  EXPECT_EQ(points.error(), "官方积分接口返回了无法识别的数据结构");
}

TEST_F(DataRefresh, AnUnknownExpiryIsNoReasonToRenew) {
  // The sign-in file writes 0 for an expiry it does not know; renewing on
  // every refresh for it would never end.
  for (const Json& expiry : {Json(0), Json(-1), Json("0"), Json("soon")}) {
    Json settings = signed_in_settings();
    Json session = *load_auth_session(settings);
    session["expiresAt"] = expiry;
    save_auth_session(settings, session);
    start(settings);
    const size_t renewals = service.requests_to("/auth/refresh").size();
    Result<Json> refreshed = refresh_official_cached_data(*state);
    ASSERT_TRUE(refreshed.ok()) << refreshed.error();
    EXPECT_EQ(service.requests_to("/auth/refresh").size(), renewals) << expiry.dump();
  }
}

TEST_F(DataRefresh, AProfileReplyThatReportsAFailureIsNoProfile) {
  CannedService failing({{"/users/me", Json{{"success", false}, {"code", "MAINTENANCE"}, {"message", "维护中"}}}});
  Json session = *load_auth_session(signed_in_settings());
  session["user"] = Json{{"nickname", "before"}};
  start(session_at(failing.base_url(), session));

  Result<Json> refreshed = refresh_official_cached_data(*state);
  ASSERT_TRUE(refreshed.ok()) << refreshed.error();
  EXPECT_EQ((*refreshed)["user"], Json({{"nickname", "before"}}));
  EXPECT_EQ((*load_auth_session(stored()))["user"], Json({{"nickname", "before"}}));
}

TEST_F(DataRefresh, TheErrorOutputNeverShowsASecretTheServiceQuotes) {
  Json session = *load_auth_session(signed_in_settings());
  const std::string refresh_token = session["refreshToken"];
  const CannedReply refusal(Json{{"success", false}, {"message", "bad token " + refresh_token}}, 400);
  CannedService careless({{"/auth/refresh", refusal}, {"/auth/refresh-token", refusal}});
  session.erase("accessToken");
  start(session_at(careless.base_url(), session));

  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(start_official_refresh_task(*state));
  ASSERT_TRUE(wait_until([&] { return !state->official_refresh_running.load(); }));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("[Zarvo official refresh] "), std::string::npos) << printed;
  EXPECT_EQ(printed.find(refresh_token), std::string::npos);
}

}  // namespace
}  // namespace zarvo::testing
