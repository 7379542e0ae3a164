// The official-account commands' shared readers: the renewal test and its
// margins, the token and user readers, the service's error text, the key of
// a session and the realm switch.
#include <gtest/gtest.h>

#include "commands/official/official_shared.h"
#include "official_support/official_session.h"

namespace zarvo {
namespace {

constexpr int64_t kHour = 3'600'000;
constexpr int64_t kMinute = 60'000;
// 10:00:00 of some day, in epoch milliseconds.
constexpr int64_t kTen = 1'700'000'000'000 / kHour * kHour + 10 * kHour;

Json with_session(const Json& session) { return Json{{"zarvo_auth_session_json", session.dump()}}; }

TEST(OfficialSessionNeedsRefresh, MarginsAndUnknownExpiry) {
  const Json tokens = {{"accessToken", "at-123456789"}, {"refreshToken", "rt-123456789"}};
  struct Case {
    const char* name;
    Json extra;
    int64_t now;
    bool due;
  };
  auto session = [&](Json extra) {
    Json s = tokens;
    s.update(extra);
    return s;
  };
  const std::vector<Case> cases = {
      // Two hours of life: a fifth is 24 minutes, capped at five.
      {"two hours, 5:01 before",
       {{"expiresAt", kTen}, {"createdAt", kTen - 2 * kHour}},
       kTen - 5 * kMinute - 1000,
       false},
      {"two hours, 5:00 before", {{"expiresAt", kTen}, {"createdAt", kTen - 2 * kHour}}, kTen - 5 * kMinute, true},
      // Three minutes of life: a fifth is 36 s, raised to one minute.
      {"three minutes, 61 s before", {{"expiresAt", kTen}, {"createdAt", kTen - 3 * kMinute}}, kTen - 61'000, false},
      {"three minutes, 60 s before", {{"expiresAt", kTen}, {"createdAt", kTen - 3 * kMinute}}, kTen - kMinute, true},
      // Ten minutes: a fifth is two minutes.
      {"ten minutes, 2:01 before", {{"expiresAt", kTen}, {"createdAt", kTen - 10 * kMinute}}, kTen - 121'000, false},
      {"ten minutes, 2:00 before", {{"expiresAt", kTen}, {"createdAt", kTen - 10 * kMinute}}, kTen - 2 * kMinute, true},
      {"expiry as numeric text",
       {{"expiresAt", std::to_string(kTen)}, {"createdAt", kTen - 2 * kHour}},
       kTen - kMinute,
       true},
      // No issue time: fifteen minutes before now; 30 minutes left gives 5.
      {"no issue time, 30 min left", {{"expiresAt", kTen}}, kTen - 30 * kMinute, false},
      // createdAt present but unreadable: updatedAt is not consulted.
      // createdAt present but unreadable: fifteen minutes before now, and
      // updatedAt (a three-minute life, a one-minute margin) is not consulted.
      {"unreadable createdAt",
       {{"expiresAt", kTen}, {"createdAt", "soon"}, {"updatedAt", kTen - 3 * kMinute}},
       kTen - 210'000,
       true},
      {"updatedAt when no createdAt", {{"expiresAt", kTen}, {"updatedAt", kTen - 3 * kMinute}}, kTen - 90'000, false},
      // No known expiry: never due while an access token is held.
      {"no expiresAt", Json::object(), kTen, false},
      {"unreadable expiresAt", {{"expiresAt", "tomorrow"}}, kTen, false},
      {"expiresAt zero", {{"expiresAt", 0}, {"createdAt", 0}}, kTen, false},
      {"expiresAt negative", {{"expiresAt", -5}}, kTen, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(official_session_needs_refresh_at(with_session(session(c.extra)), c.now), c.due) << c.name;

  EXPECT_FALSE(official_session_needs_refresh_at(Json::object(), kTen)) << "no session";
  EXPECT_TRUE(official_session_needs_refresh_at(with_session({{"refreshToken", "rt-123456789"}}), kTen))
      << "only a refresh token";
  EXPECT_FALSE(
      official_session_needs_refresh_at(with_session({{"accessToken", "at-123456789"}, {"expiresAt", 1}}), kTen))
      << "no refresh token: nothing to renew with";
}

TEST(OfficialSharedReaders, TokensUserAndLogin) {
  Json settings = with_session({{"accessToken", "  "}, {"access_token", " at-2 "}, {"refresh_token", "rt-2"}});
  EXPECT_EQ(current_access_token(settings), "at-2");
  EXPECT_EQ(current_refresh_token(settings), "rt-2");
  EXPECT_EQ(current_access_token(with_session({{"accessToken", 7}, {"access_token", "at-3"}})), "at-3");
  EXPECT_TRUE(has_official_login(with_session({{"refreshToken", "rt-only"}})));
  EXPECT_FALSE(has_official_login(with_session({{"user", {{"id", "u"}}}})));

  EXPECT_EQ(session_user_object(Json::object()), Json::object());
  EXPECT_EQ(session_user_object(with_session({{"user", nullptr}})), Json(nullptr));
  EXPECT_EQ(session_user_object(with_session({{"accessToken", "a"}})), Json::object());
  EXPECT_EQ(session_user_object(with_session({{"user", {{"id", "u-1"}}}})), Json({{"id", "u-1"}}));
}

TEST(OfficialSharedReaders, ErrorMessageOfAReply) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"message", " "}, {"error", "bad code"}}, "bad code"},
      {{{"message", 5}, {"data", {{"msg", "  from data  "}}}}, "from data"},
      {{{"reason", "r"}, {"detail", "d"}}, "d"},
      {{{"error", {{"message", "nested"}}}}, "登录态已失效"},
      {Json::object(), "登录态已失效"},
      {Json("text"), "登录态已失效"},
      {Json::array({1}), "登录态已失效"},
  };
  for (const auto& [reply, text] : cases) EXPECT_EQ(official_error_message(reply), text) << reply.dump();
}

TEST(OfficialSharedReaders, SessionKey) {
  Json session = {{"accessToken", "a"}, {"updatedAt", 1}};
  set_session_api_key(session, "   ");
  EXPECT_EQ(session, Json({{"accessToken", "a"}, {"updatedAt", 1}})) << "a blank key changes nothing";
  set_session_api_key(session, " sk-new ");
  EXPECT_EQ(session["apiKey"], "sk-new");
  EXPECT_GT(session["updatedAt"].get<int64_t>(), 1);
  Json not_object = "x";
  set_session_api_key(not_object, "sk");
  EXPECT_EQ(not_object, "x");
}

TEST(OfficialSharedReaders, PointsRecordInForce) {
  Json cached = with_session({{"user", {{"points", 5}}}});
  cached["zarvo_auth_points_json"] = Json{{"balance", "250"}, {"refreshedAtMs", 7}}.dump();
  Json record = current_points_record(cached);
  EXPECT_EQ(record["points"], 250.0);
  EXPECT_EQ(record["refreshedAtMs"], 7);

  Json from_session = with_session({{"user", {{"pointsBalance", 12}}}});
  from_session["zarvo_auth_points_json"] = "[1]";  // a damaged cache counts as none
  EXPECT_EQ(current_points_record(from_session)["availablePoints"], 12.0);
  EXPECT_EQ(current_points_record(Json::object())["points"], 0.0) << "no session: a balance of 0";
}

TEST(SyncOfficialSourceSettings, TheSessionsKeyAndTheApiRootEverywhere) {
  Json settings = with_session({{"accessToken", "at"}, {"apiKey", "sk-session"}});
  settings["zarvo_official_base_url"] = "https://api.example.cn/v1";
  settings["ai_sources_json"] = Json::array({{{"id", "zarvo_official_auto"}, {"apiKey", "old"}},
                                             {{"id", "deepseek"}, {"apiKey", "sk-ds"}},
                                             {{"id", " zarvo_official_auto "}, {"apiKey", "untouched"}}})
                                    .dump();
  sync_official_source_settings(settings);
  Json list = Json::parse(settings["ai_sources_json"].get<std::string>());
  EXPECT_EQ(list[0]["apiKey"], "sk-session");
  EXPECT_EQ(list[0]["baseURL"], "https://api.example.cn/zarvo/v1");
  EXPECT_EQ(list[1]["apiKey"], "sk-ds");
  EXPECT_EQ(list[2]["apiKey"], "untouched") << "only the exact official id";
  EXPECT_EQ(settings["api_key"], "sk-session");
  EXPECT_EQ(settings["video_api_key"], "sk-session");
  EXPECT_EQ(settings["api_endpoint"], "https://api.example.cn/zarvo/v1");

  Json signed_out = {{"api_key", "sk-old"}};
  sync_official_source_settings(signed_out);
  EXPECT_EQ(signed_out["api_key"], "");
  EXPECT_FALSE(signed_out.contains("ai_sources_json"));
}

TEST(SwitchOfficialRealm, RefusalsAndTheSwitch) {
  for (const Json& session : {Json{{"refreshToken", "rt-1"}}, Json{{"accessToken", "at-1"}}}) {
    Json settings = with_session(session);
    Json before = settings;
    auto refused = switch_official_realm(settings, "global");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "切换账号区前请先退出当前账号");
    EXPECT_EQ(settings, before);
  }
  Json settings = Json::object();
  auto unknown = switch_official_realm(settings, "mars");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "未知账号区");
  EXPECT_EQ(settings, Json::object());

  settings = {
      {"zarvo_official_realm", "cn"},
      {"zarvo_auth_sessions_json",
       Json{{"global", {{"user", {{"id", "g"}}}}}, {"cn", {{"user", {{"id", "c"}}}}}}.dump()},
      {"zarvo_auth_points_json", "{\"points\":5}"},
      {"ai_sources_json", Json::array({{{"id", "zarvo_official_auto"}, {"apiKey", "old"}}}).dump()},
  };
  ASSERT_TRUE(switch_official_realm(settings, " GLOBAL ").ok());
  EXPECT_EQ(settings["zarvo_official_realm"], "global");
  EXPECT_EQ(settings["zarvo_official_base_url"], "https://api.zarvo.com/zarvo/v1");
  EXPECT_EQ(settings["zarvo_auth_session_json"], "");
  Json sessions = Json::parse(settings["zarvo_auth_sessions_json"].get<std::string>());
  EXPECT_FALSE(sessions.contains("global")) << "the target realm starts without a session";
  EXPECT_TRUE(sessions.contains("cn"));
  EXPECT_EQ(settings["zarvo_auth_points_json"], "");
  EXPECT_EQ(settings["zarvo_auth_call_records_json"], "[]");
  EXPECT_EQ(settings["zarvo_auth_wechat_login_json"], "");
  EXPECT_EQ(settings["zarvo_official_models_json"], "[]");
  Json official = Json::parse(settings["ai_sources_json"].get<std::string>())[0];
  EXPECT_EQ(official["apiKey"], "");
  EXPECT_EQ(official["baseURL"], "https://api.zarvo.com/zarvo/v1");
  EXPECT_EQ(settings["api_endpoint"], "https://api.zarvo.com/zarvo/v1");

  Json not_object = Json::array();
  EXPECT_TRUE(switch_official_realm(not_object, "cn").ok());
  EXPECT_EQ(not_object, Json::array());
}

}  // namespace
}  // namespace zarvo
