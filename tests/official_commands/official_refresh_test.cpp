// The session renewal and the authorized request against the fake official
// service: one renewal for two callers, a 401 inside a renewal answered and
// not handed over, stale renewals and updates dropped, a key created during
// a background renewal kept, a revoked refresh token ending the sign-in, and
// an expired token renewed once and the request repeated.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app_state/app_state.h"
#include "auth/auth_runtime.h"
#include "auth/auth_state_sync.h"
#include "commands/official/api_keys/api_keys_channel.h"
#include "commands/official/api_keys/official_api_keys.h"
#include "commands/official/official_refresh.h"
#include "commands/official/official_settings_update.h"
#include "commands/official/official_shared.h"
#include "helpers/text_encodings.h"
#include "http_utils/http_401_handler.h"
#include "commands/official/official_auth.h"
#include "official_support/official_session.h"
#include "support/fake_official.h"
#include "support/official_home.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using namespace std::chrono_literals;

constexpr char kPhone[] = "13800000000";

// Runs `work` on its own thread and waits for it a generous while: a
// deadlock fails the test instead of hanging it.
template <class T>
std::optional<T> finishes(std::function<T()> work, std::chrono::seconds limit = 60s) {
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> done = promise->get_future();
  std::thread([promise, work] { promise->set_value(work()); }).detach();
  if (done.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return done.get();
}

void wait_until(const std::function<bool()>& ready) {
  for (int i = 0; i < 2000 && !ready(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(ready());
}

class OfficialRefreshTest : public ::testing::Test {
 protected:
  void sign_in(bool with_key = true) {
    Json reply = testing::sign_in_directly(service, kPhone);
    auto session = session_from_auth_response(reply);
    ASSERT_TRUE(session.ok()) << session.error();
    Json settings = {{"zarvo_official_base_url", service.base_url()}};
    save_auth_session(settings, *session);
    if (with_key) {
      auto key = ensure_official_api_key(settings);
      ASSERT_TRUE(key.ok() && *key);
      sync_official_source_settings(settings);
    }
    // The sign-in commits its copy as a whole, seeding the model routes.
    state = testing::make_test_app_state(env, Json{{"zarvo_official_base_url", service.base_url()}});
    ASSERT_TRUE(apply_official_settings_update(*state, Json::object(), settings, "official-auth-login", std::nullopt,
                                               std::nullopt)
                    .ok());
  }

  Json stored() { return read_app_settings(*state).value(); }
  Json stored_session() { return load_auth_session(stored()).value_or(Json()); }
  uint64_t generation() { return current_auth_generation(*state).value(); }
  AuthStatus status() { return auth_state_snapshot(*state).value().status; }

  Result<std::optional<Json>> refresh(bool force, std::optional<uint64_t> expected = std::nullopt) {
    Json settings = stored();
    return refresh_official_session(*state, settings, force, "test", expected);
  }

  testing::TempEnv env;
  testing::FakeOfficial service;
  std::unique_ptr<AppState> state;
};

TEST_F(OfficialRefreshTest, TwoCallersOfADueSessionMakeOneRenewal) {
  service.set_access_lifetime_seconds(60);  // a minute of life is due at once
  sign_in();
  service.set_access_lifetime_seconds(3600);
  service.stall("/auth/refresh");
  auto first = std::async(std::launch::async, [&] { return refresh(false); });
  wait_until([&] { return service.stalled_count() == 1; });
  auto second = std::async(std::launch::async, [&] { return refresh(false); });
  std::this_thread::sleep_for(50ms);  // lets the second caller reach the renewal's lock
  service.release("/auth/refresh");
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(service.requests_to("/auth/refresh").size(), 1u);
  EXPECT_EQ(service.secret_name((**a)["accessToken"]), "access#2");
  EXPECT_EQ((**b)["accessToken"], (**a)["accessToken"]) << "the waiting caller takes the stored renewal";
  EXPECT_EQ(service.requests_to("/auth/refresh")[0].json(), Json({{"refresh_token", service.secret("refresh#1")}}));
  EXPECT_EQ(status(), AuthStatus::Authenticated) << "the caller that found nothing to do leaves no renewal showing";
}

TEST_F(OfficialRefreshTest, AnUnauthorizedAnswerInsideARenewalIsAnAnswer) {
  sign_in(false);
  install_http_401_handler(
      [app = state.get()](const std::string& url, const std::optional<std::string>& key, std::string_view label) {
        return handle_ai_http_401(*app, url, key, label);
      });
  // The renewed token is already expired: asking for the default key inside
  // the renewal meets a 401, which must not wait on the renewal's own lock.
  service.set_access_lifetime_seconds(0);
  auto outcome = finishes<bool>([&] { return refresh(true).ok(); });
  install_http_401_handler(nullptr);
  ASSERT_TRUE(outcome.has_value()) << "the renewal did not return";
  EXPECT_EQ(service.requests_to("/auth/refresh").size(), 1u) << "the 401 started no second renewal";
  auto ensure = service.requests_to("/users/me/api-keys/ensure-default");
  ASSERT_EQ(ensure.size(), 1u);
  EXPECT_EQ(ensure[0].bearer, "access#2");
  EXPECT_EQ(ensure[0].status, 401);
}

TEST_F(OfficialRefreshTest, StaleGenerationSkipsTheRenewalAndDropsTheUpdate) {
  sign_in();
  uint64_t before = generation();
  ASSERT_TRUE(advance_auth_generation(*state, "test").ok());
  testing::ScopedRecordingSink sink;

  auto skipped = refresh(true, before);
  ASSERT_FALSE(skipped.ok());
  EXPECT_EQ(skipped.error(), "auth generation changed; stale refresh skipped");
  EXPECT_TRUE(service.requests_to("/auth/refresh").empty());

  Json as_read = stored();
  Json copy = as_read;
  copy["zarvo_auth_points_json"] = "{\"points\":1}";
  copy["ai_model_routes_json"] = "{}";
  const auto config_file = env.app_data() / "model-config.json";
  const std::string config_before = testing::read_file(config_file);
  const Json runtime_before = auth_snapshot_to_value(auth_state_snapshot(*state).value());
  auto dropped = apply_official_settings_update(*state, as_read, copy, "official-points-query", Json{{"x", 1}}, before);
  ASSERT_FALSE(dropped.ok());
  EXPECT_EQ(dropped.error(), "auth generation changed; stale update dropped");
  EXPECT_EQ(stored(), as_read);
  EXPECT_FALSE(config_before.empty());
  EXPECT_EQ(testing::read_file(config_file), config_before);
  EXPECT_EQ(auth_snapshot_to_value(auth_state_snapshot(*state).value()), runtime_before);
  EXPECT_TRUE(sink->named("settings:updated").empty());
  EXPECT_TRUE(sink->named("zarvo-auth:data-updated").empty());

  copy.erase("ai_model_routes_json");
  ASSERT_TRUE(
      apply_official_settings_update(*state, as_read, copy, "official-points-query", Json{{"x", 1}}, generation()).ok());
  EXPECT_EQ(stored()["zarvo_auth_points_json"], "{\"points\":1}");
  auto updated = sink->named("settings:updated");
  ASSERT_EQ(updated.size(), 1u);
  Json payload = updated[0].payload();
  EXPECT_EQ(payload["source"], "official-points-query");
  EXPECT_TRUE(payload["updatedAt"].is_string());
  EXPECT_EQ(payload.size(), 2u);
  EXPECT_EQ(sink->named("zarvo-auth:session-updated").size(), 1u);
  EXPECT_EQ(sink->named("zarvo-auth:data-updated").size(), 1u);
}

TEST_F(OfficialRefreshTest, ASignInDuringARenewalIsKept) {
  sign_in();
  uint64_t before = generation();
  service.stall("/auth/refresh");
  auto renewal = std::async(std::launch::async, [&] { return refresh(true, before); });
  wait_until([&] { return service.stalled_count() == 1; });
  Json newer = {{"accessToken", "at-newer-sign-in"}, {"refreshToken", "rt-newer-sign-in"}};
  ASSERT_TRUE(change_app_settings(*state, [&](Json& settings, bool&) -> Result<Json> {
                save_auth_session(settings, newer);
                return Json();
              }).ok());
  ASSERT_TRUE(advance_auth_generation(*state, "sign-in").ok());
  service.release("/auth/refresh");
  auto outcome = renewal.get();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "auth generation changed; stale update dropped");
  EXPECT_EQ(stored_session()["accessToken"], "at-newer-sign-in");
}

TEST_F(OfficialRefreshTest, AKeyCreatedDuringABackgroundRenewalStaysCurrent) {
  sign_in();
  const std::string first_key = stored_session()["apiKey"];
  service.stall("/auth/refresh");
  auto renewal = std::async(std::launch::async, [&] {
    Json settings = stored();
    return refresh_official_session(*state, settings, true, "cache-refresh", generation());
  });
  wait_until([&] { return service.stalled_count() == 1; });
  auto created = official_api_keys_create(*state, Json{{"name", "Second"}}, generation());
  ASSERT_TRUE(created.ok()) << created.error();
  const std::string second_key = (*created)["data"]["apiKey"];
  ASSERT_NE(second_key, first_key);
  // The user picks another chat model meanwhile.
  ASSERT_TRUE(change_app_settings(*state, [](Json& settings, bool&) -> Result<Json> {
                Json routes = Json::parse(settings["ai_model_routes_json"].get<std::string>());
                routes["chat"]["model"] = "zarvo-reasoner";
                settings["ai_model_routes_json"] = routes.dump();
                settings["model_name"] = "zarvo-reasoner";
                return Json();
              }).ok());
  service.release("/auth/refresh");
  auto outcome = renewal.get();
  ASSERT_TRUE(outcome.ok()) << outcome.error();

  Json settings = stored();
  Json session = load_auth_session(settings).value();
  EXPECT_EQ(service.secret_name(session["accessToken"]), "access#2") << "the renewal is stored";
  EXPECT_EQ(session["apiKey"], second_key);
  EXPECT_EQ(settings["api_key"], second_key);
  EXPECT_EQ(settings["video_api_key"], second_key);
  Json official = Json::parse(settings["ai_sources_json"].get<std::string>())[0];
  EXPECT_EQ(official["apiKey"], second_key);
  EXPECT_EQ(settings["model_name"], "zarvo-reasoner");
  EXPECT_EQ(Json::parse(settings["ai_model_routes_json"].get<std::string>())["chat"]["model"], "zarvo-reasoner");
}

TEST_F(OfficialRefreshTest, ARevokedRefreshTokenEndsTheSignIn) {
  sign_in();
  ASSERT_NE(Json::parse(stored()["zarvo_auth_api_keys_json"].get<std::string>()).dump().find("sk-"), std::string::npos);
  service.revoke_refresh_tokens();
  const std::string refresh_token = service.secret("refresh#1");
  auto outcome = finishes<Result<std::optional<Json>>>([&] { return refresh(true); });
  ASSERT_TRUE(outcome.has_value());
  ASSERT_FALSE(outcome->ok());
  EXPECT_NE(outcome->error().find("refresh token revoked"), std::string::npos) << outcome->error();
  EXPECT_EQ(outcome->error().find(refresh_token), std::string::npos) << "the echoed token is not passed on";
  EXPECT_EQ(service.requests_to("/auth/refresh").size(), 2u);
  EXPECT_EQ(service.requests_to("/auth/refresh-token").size(), 1u);
  EXPECT_EQ(status(), AuthStatus::ReauthRequired);
  Json settings = stored();
  EXPECT_FALSE(load_auth_session(settings));
  EXPECT_EQ(settings["api_key"], "");
  EXPECT_EQ(settings.dump().find(refresh_token), std::string::npos);
  for (const Json& record : Json::parse(settings["zarvo_auth_api_keys_json"].get<std::string>())) {
    EXPECT_FALSE(record.contains("apiKey"));
    EXPECT_FALSE(record.contains("isCurrent"));
  }
}

TEST_F(OfficialRefreshTest, AFailedRenewalLeavesASignInMadeMeanwhile) {
  sign_in();
  uint64_t before = generation();
  service.revoke_refresh_tokens();
  service.stall("/auth/refresh");
  auto renewal = std::async(std::launch::async, [&] { return refresh(true, before); });
  wait_until([&] { return service.stalled_count() == 1; });
  Json newer = {{"accessToken", "at-newer-sign-in"}, {"refreshToken", "rt-newer-sign-in"}};
  Json settings = stored();
  ASSERT_TRUE(change_app_settings(*state, [&](Json& stored_settings, bool&) -> Result<Json> {
                save_auth_session(stored_settings, newer);
                settings = stored_settings;
                return Json();
              }).ok());
  ASSERT_TRUE(advance_auth_generation(*state, "sign-in").ok());
  ASSERT_TRUE(sync_auth_runtime_from_settings(*state, settings).ok());
  service.release("/auth/refresh");
  auto outcome = renewal.get();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(stored_session()["accessToken"], "at-newer-sign-in");
  EXPECT_NE(status(), AuthStatus::ReauthRequired) << "the newer sign-in is not the one that failed";
}

TEST_F(OfficialRefreshTest, AnswersWithoutTokensTryEveryFormAndLeaveTheSignIn) {
  sign_in();
  service.answer_without_tokens(true);
  auto outcome = refresh(true);
  ASSERT_FALSE(outcome.ok());
  EXPECT_NE(outcome.error().find("登录结果缺少 access_token"), std::string::npos) << outcome.error();
  auto first = service.requests_to("/auth/refresh");
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].json(), Json({{"refresh_token", service.secret("refresh#1")}}));
  EXPECT_EQ(first[1].json(), Json({{"refreshToken", service.secret("refresh#1")}}));
  ASSERT_EQ(service.requests_to("/auth/refresh-token").size(), 1u);
  EXPECT_EQ(service.requests_to("/auth/refresh-token")[0].json(),
            Json({{"refresh_token", service.secret("refresh#1")}}));
  EXPECT_EQ(status(), AuthStatus::Authenticated) << "neither degraded nor left refreshing";
  EXPECT_EQ(service.secret_name(stored_session()["accessToken"]), "access#1");
}

TEST_F(OfficialRefreshTest, ATokenOfAnotherApplicationEndsTheSignInUnsent) {
  sign_in();
  auto url_safe = [](std::string text) {
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
  };
  const std::string foreign = url_safe(encode_base64("{\"alg\":\"none\"}")) + "." +
                              url_safe(encode_base64("{\"app_slug\":\"quenda\"}")) + ".c2lnbmF0dXJl";
  ASSERT_TRUE(change_app_settings(*state, [&](Json& settings, bool&) -> Result<Json> {
                Json session = load_auth_session(settings).value();
                session["refreshToken"] = foreign;
                save_auth_session(settings, session);
                return Json();
              }).ok());
  auto outcome = refresh(true);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "旧账号体系登录态不可用于 Zarvo，请重新登录。tokenAppSlug=quenda");
  EXPECT_TRUE(service.requests_to("/auth/refresh").empty());
  EXPECT_EQ(status(), AuthStatus::ReauthRequired);
  EXPECT_FALSE(load_auth_session(stored()));
}

TEST_F(OfficialRefreshTest, AnExpiredTokenIsRenewedOnceAndTheRequestRepeated) {
  sign_in();
  service.expire_access_tokens();
  testing::ScopedRecordingSink sink;
  Json settings = stored();
  auto points =
      official_request_with_refresh(*state, settings, "GET", "/users/me/points", std::nullopt, true, generation());
  ASSERT_TRUE(points.ok()) << points.error();
  EXPECT_TRUE((*points)["success"].get<bool>());
  auto asked = service.requests_to("/users/me/points");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].bearer, "access#1");
  EXPECT_EQ(asked[1].bearer, "access#2");
  EXPECT_EQ(service.requests_to("/auth/refresh").size(), 1u);
  bool retry_update = false;
  for (const auto& event : sink->named("settings:updated"))
    retry_update |= event.payload()["source"] == "official-auth-refresh:retry";
  EXPECT_TRUE(retry_update);
  EXPECT_EQ(status(), AuthStatus::Authenticated);
}

TEST_F(OfficialRefreshTest, AStillExpiredRepeatFailsAfterTwoRequests) {
  sign_in();
  service.expire_access_tokens();
  service.set_access_lifetime_seconds(0);  // the renewed token is expired too
  Json settings = stored();
  auto points =
      official_request_with_refresh(*state, settings, "GET", "/users/me/points", std::nullopt, false, generation());
  ASSERT_FALSE(points.ok());
  EXPECT_EQ(points.error(), "token expired");
  EXPECT_EQ(service.requests_to("/users/me/points").size(), 2u);
  EXPECT_EQ(service.requests_to("/auth/refresh").size(), 1u);
  EXPECT_EQ(status(), AuthStatus::Degraded);
}

TEST_F(OfficialRefreshTest, OtherRefusalsAreAnswersAndStaleCallersSendNothing) {
  sign_in();
  Json settings = stored();
  auto missing = official_request_with_refresh(*state, settings, "GET", "/users/me/nothing-here", std::nullopt, true,
                                               generation());
  ASSERT_TRUE(missing.ok()) << missing.error();
  EXPECT_EQ((*missing)["code"], "NOT_FOUND") << "the refusal's body is the answer";
  EXPECT_TRUE(service.requests_to("/auth/refresh").empty());

  // A due login and a generation that moved on: neither renewal nor request.
  Json due = load_auth_session(settings).value();
  due["expiresAt"] = 1;
  due["createdAt"] = 0;
  save_auth_session(settings, due);
  uint64_t before = generation();
  ASSERT_TRUE(advance_auth_generation(*state, "sign-in").ok());
  auto stale = official_request_with_refresh(*state, settings, "GET", "/users/me/points", std::nullopt, true, before);
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error(), "auth generation changed; stale refresh skipped");
  EXPECT_TRUE(service.requests_to("/users/me/points").empty());
  EXPECT_TRUE(service.requests_to("/auth/refresh").empty());
}

TEST_F(OfficialRefreshTest, ModelListFallsBackToTheCache) {
  sign_in();
  Json settings = stored();
  auto listed = fetch_official_models_with_refresh(*state, settings, generation());
  ASSERT_FALSE(listed.empty());
  settings["zarvo_official_models_json"] = Json::array({{{"id", "cached"}}}).dump();
  settings["zarvo_official_base_url"] = "http://127.0.0.1:1";
  auto cached = fetch_official_models_with_refresh(*state, settings, generation());
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0]["id"], "cached");
}

TEST_F(OfficialRefreshTest, LoginExpiryClearsTheSessionUnlessASignInMovedOn) {
  sign_in();
  uint64_t before = generation();
  ASSERT_TRUE(advance_auth_generation(*state, "sign-in").ok());
  handle_official_login_expired(*state, before);
  EXPECT_TRUE(load_auth_session(stored())) << "a newer sign-in is not the one that expired";
  EXPECT_NE(status(), AuthStatus::ReauthRequired);

  handle_official_login_expired(*state, generation());
  EXPECT_FALSE(load_auth_session(stored()));
  auto snapshot = auth_state_snapshot(*state).value();
  EXPECT_EQ(snapshot.status, AuthStatus::ReauthRequired);
  EXPECT_EQ(snapshot.last_error, "登录失效，请重新登录");
}

}  // namespace
}  // namespace zarvo
