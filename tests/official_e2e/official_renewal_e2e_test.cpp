// Keeping the official sign-in alive from outside, through `zarvo --headless`
// against the fake service: an expired token is renewed once and the request
// repeated, a stalled service ends the call within its time limit, a revoked
// refresh token ends in "reauthRequired" without hanging, an unknown expiry is
// never renewed ahead, and refreshes that meet are served by one renewal.
#include "official_e2e/official_e2e_fixture.h"

#include <filesystem>

#include "helpers/time_ids.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::OfficialProgram;
using testing::reply_value;

// The number of times `word` stands in the program's log files so far.
size_t log_mentions(const fs::path& data, const std::string& word) {
  size_t count = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(data / "logs", ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string text = testing::read_file(it->path());
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++count;
  }
  return count;
}

TEST_F(OfficialE2e, ExpiredTokenIsRenewedOnceAndTheRequestRepeated) {
  OfficialProgram app(ZARVO_PROGRAM);
  sign_in(app);
  ASSERT_EQ(refresh_request_count(), 0u);
  service_.expire_access_tokens();

  Json points = reply_value(app.invoke("zarvo-auth:points"));
  EXPECT_EQ(points.value("success", false), true) << points.dump();
  EXPECT_EQ(points["error"], nullptr) << points.dump();
  EXPECT_EQ(points["points"].value("points", 0.0), 1234.0) << points.dump();

  EXPECT_EQ(refresh_request_count(), 1u);
  auto asked = service_.requests_to("/users/me/points");
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked.back().bearer, "access#2");
  EXPECT_EQ(asked.back().status, 200);
  // The renewal was committed as a refresh of the sign-in.
  bool renewed = false;
  for (const Json& update : app.events("settings:updated"))
    renewed = renewed || update.value("source", "").rfind("official-auth-refresh:", 0) == 0;
  EXPECT_TRUE(renewed);
  EXPECT_EQ(app.auth_state().value("status", ""), "authenticated");
  EXPECT_EQ(app.finish(), 0);
  expect_no_secret_in_clear();
}

TEST_F(OfficialE2e, StalledServiceEndsTheCallWithinItsTimeLimit) {
  OfficialProgram app(ZARVO_PROGRAM);
  sign_in(app);
  service_.stall("/users/me/points");

  // The request's own limit ends it; 35 s leaves room for a slow machine.
  Json points = app.invoke("zarvo-auth:points", Json::object(), std::chrono::seconds(35));
  ASSERT_TRUE(points.is_object());
  Json value = reply_value(points);
  EXPECT_TRUE(value["error"].is_string() && !value["error"].get<std::string>().empty()) << points.dump();
  EXPECT_GE(service_.stalled_count(), 1u);
  // The program is still serving.
  EXPECT_EQ(app.auth_state().value("loggedIn", false), true);
  EXPECT_EQ(app.finish(), 0);
}

TEST_F(OfficialE2e, RevokedRefreshEndsInReauthRequiredWithoutHanging) {
  OfficialProgram app(ZARVO_PROGRAM);
  sign_in(app);
  service_.revoke_refresh_tokens();
  service_.expire_access_tokens();

  // The 401 to the refresh is an answer: the call returns.
  Json points = app.invoke("zarvo-auth:points");
  ASSERT_TRUE(points.is_object());
  EXPECT_GE(refresh_request_count(), 1u);
  for (const auto& request : service_.requests_to("/auth/refresh")) EXPECT_EQ(request.status, 401);

  Json state = app.auth_state();
  EXPECT_EQ(state.value("status", ""), "reauthRequired") << state.dump();
  EXPECT_EQ(state.value("loggedIn", true), false);
  EXPECT_EQ(state["session"], nullptr);
  EXPECT_EQ(state.value("lastErrorKind", ""), "reauthRequired");
  EXPECT_EQ(reply_value(app.invoke("zarvo-auth:refresh")), (Json{{"success", false}, {"error", "官方账号未登录"}}));
  EXPECT_EQ(app.finish(), 0);
  // The refused token that the service echoed is not in the logs in clear.
  expect_no_secret_in_clear();
}

TEST_F(OfficialE2e, UnknownExpiryIsNeverRenewedAhead) {
  // An older store's session whose expiry reads 0: unknown, not long past.
  const Json issued = testing::sign_in_directly(service_, kPhone);
  const std::string access = issued.value("access_token", "");
  const int64_t now = now_millis();
  const Json session = {{"accessToken", access},
                        {"refreshToken", issued.value("refresh_token", "")},
                        {"tokenType", "Bearer"},
                        {"expiresAt", 0},
                        {"apiKey", testing::issue_key_directly(service_, access)},
                        {"user", issued["user"]},
                        {"createdAt", now},
                        {"updatedAt", now}};
  write_older_store(session);

  OfficialProgram app(ZARVO_PROGRAM);
  Json state = app.auth_state();
  EXPECT_EQ(state.value("status", ""), "authenticated") << state.dump();
  EXPECT_EQ(state["nextRefreshAtMs"], nullptr) << state.dump();
  Json points = reply_value(app.invoke("zarvo-auth:points"));
  EXPECT_EQ(points["error"], nullptr) << points.dump();
  EXPECT_EQ(reply_value(app.invoke("zarvo-auth:bootstrap")).value("success", false), true);
  EXPECT_EQ(refresh_request_count(), 0u);
  EXPECT_EQ(app.finish(), 0);
}

TEST_F(OfficialE2e, RefreshesThatMeetSendOneRenewal) {
  // A token issued for 30 s is due at once; the renewals it starts meet at
  // the held refresh.
  service_.set_access_lifetime_seconds(30);
  service_.stall("/auth/refresh");
  OfficialProgram app(ZARVO_PROGRAM);
  Json login = app.sign_in(service_, kPhone);
  ASSERT_EQ(reply_value(login).value("success", false), true) << login.dump();
  // The data refresh that the sign-in started is the first to renew.
  ASSERT_TRUE(testing::wait_until([&] { return service_.stalled_count() == 1; }));
  service_.set_access_lifetime_seconds(3600);

  const int points = app.send("zarvo-auth:points");
  const int summary = app.send("official:account:summary");
  // Both ask for a renewal before the held one ends (when the trace shows
  // it; the count below holds either way).
  testing::wait_until([&] { return log_mentions(env_.app_data(), "reason=preflight") >= 2; }, std::chrono::seconds(3));
  service_.release("/auth/refresh");

  EXPECT_EQ(reply_value(app.reply(points)).value("success", false), true);
  EXPECT_EQ(reply_value(app.reply(summary)).value("success", false), true);
  EXPECT_EQ(refresh_request_count(), 1u);
  for (const auto& request : service_.requests_to("/users/me/points")) EXPECT_EQ(request.bearer, "access#2");
  EXPECT_EQ(app.finish(), 0);
}

TEST_F(OfficialE2e, RefreshAnsweredWithoutTokensTriesEachWayOnceInOrder) {
  OfficialProgram app(ZARVO_PROGRAM);
  sign_in(app);
  const std::string refresh_token = service_.secret("refresh#1");
  service_.expire_access_tokens();
  service_.answer_without_tokens(true);

  Json points = app.invoke("zarvo-auth:points");
  ASSERT_TRUE(points.is_object());
  std::vector<std::pair<std::string, Json>> asked;
  for (const auto& request : service_.requests())
    if (request.path.rfind("/auth/refresh", 0) == 0) asked.emplace_back(request.path, request.json());
  ASSERT_GE(asked.size(), 3u);
  EXPECT_EQ(asked[0], (std::pair<std::string, Json>{"/auth/refresh", {{"refresh_token", refresh_token}}}));
  EXPECT_EQ(asked[1], (std::pair<std::string, Json>{"/auth/refresh", {{"refreshToken", refresh_token}}}));
  EXPECT_EQ(asked[2], (std::pair<std::string, Json>{"/auth/refresh-token", {{"refresh_token", refresh_token}}}));
  EXPECT_EQ(app.finish(), 0);
}

TEST_F(OfficialE2e, UnauthorizedAnswerInsideARefreshReturns) {
  // A session of an older store without its API key and with a token that
  // is due: the renewal asks for the key itself, and every token the
  // service now issues is expired at once, so that request meets a 401
  // while the renewal is under way.
  const Json issued = testing::sign_in_directly(service_, kPhone);
  service_.expire_access_tokens();
  service_.set_access_lifetime_seconds(0);
  const int64_t now = now_millis();
  const Json session = {{"accessToken", issued.value("access_token", "")},
                        {"refreshToken", issued.value("refresh_token", "")},
                        {"tokenType", "Bearer"},
                        {"expiresAt", now - 1000},
                        {"user", issued["user"]},
                        {"createdAt", now - 3600 * 1000},
                        {"updatedAt", now - 3600 * 1000}};
  write_older_store(session);

  OfficialProgram app(ZARVO_PROGRAM);
  app.invoke("zarvo-auth:refresh");
  ASSERT_TRUE(testing::wait_until([&] {
    for (const auto& request : service_.requests_to("/users/me/api-keys/ensure-default"))
      if (request.status == 401) return true;
    return false;
  }));
  // A renewal stuck on its own lock would keep this call waiting for ever.
  Json points = app.invoke("zarvo-auth:points", Json::object(), std::chrono::seconds(35));
  EXPECT_TRUE(points.is_object());
  EXPECT_EQ(app.finish(), 0);
}

}  // namespace
}  // namespace zarvo
