// The official session record: made from sign-in replies, stored per realm
// and read back; the token and epoch readers its expiry uses.
#include "official_support/official_session.h"

#include <gtest/gtest.h>

#include <limits>

#include "helpers/text_encodings.h"
#include "helpers/time_ids.h"

namespace zarvo {
namespace {

// A JSON web token with the given claims (base64url without padding).
std::string jwt_with(const Json& claims) {
  std::string body = encode_base64(claims.dump());
  while (!body.empty() && body.back() == '=') body.pop_back();
  for (char& c : body) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return "eyJhbGciOiJub25lIn0." + body + ".sig";
}

TEST(OfficialSession, TheReplyPayloadIsAuthPayloadElseTheUnwrappedData) {
  struct Case {
    const char* name;
    Json reply;
    std::optional<std::string> access;
  } cases[] = {
      {"data beside success", {{"success", true}, {"data", {{"access_token", " tok-data "}}}}, "tok-data"},
      {"camel case", {{"accessToken", "tok-camel"}}, "tok-camel"},
      {"snake before camel", {{"access_token", "snake"}, {"accessToken", "camel"}}, "snake"},
      {"auth_payload wins over data",
       {{"auth_payload", {{"access_token", "from-payload"}}}, {"success", true}, {"data", {{"access_token", "d"}}}},
       "from-payload"},
      {"auth_payload without token", {{"auth_payload", nullptr}, {"access_token", "outer"}}, std::nullopt},
      {"data without envelope is no payload", {{"data", {{"access_token", "inner"}}}}, std::nullopt},
      {"blank token", {{"access_token", "   "}}, std::nullopt},
      {"token not text", {{"access_token", 42}}, std::nullopt},
      {"no object", Json::array(), std::nullopt},
  };
  for (const auto& c : cases) {
    auto session = session_from_auth_response(c.reply);
    if (!c.access) {
      ASSERT_FALSE(session.ok()) << c.name;
      EXPECT_EQ(session.error(), "登录结果缺少 access_token") << c.name;
      continue;
    }
    ASSERT_TRUE(session.ok()) << c.name;
    EXPECT_EQ((*session)["accessToken"], *c.access) << c.name;
  }
}

TEST(OfficialSession, MembersAreFilledWithTheirDefaults) {
  int64_t before = now_millis();
  auto session = session_from_auth_response(
      {{"access_token", "a"}, {"refreshToken", " r "}, {"api_key", "k"}, {"user", {{"name", "N"}}}});
  ASSERT_TRUE(session.ok());
  EXPECT_EQ((*session)["refreshToken"], "r");
  EXPECT_EQ((*session)["tokenType"], "Bearer");
  EXPECT_EQ((*session)["apiKey"], "k");
  EXPECT_EQ((*session)["user"], (Json{{"name", "N"}}));
  EXPECT_TRUE((*session)["expiresAt"].is_null());
  EXPECT_GE((*session)["createdAt"].get<int64_t>(), before);
  EXPECT_GE((*session)["updatedAt"].get<int64_t>(), (*session)["createdAt"].get<int64_t>());

  auto bare = session_from_auth_response({{"access_token", "a"}, {"token_type", "MAC"}});
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ((*bare)["refreshToken"], "");
  EXPECT_EQ((*bare)["apiKey"], "");
  EXPECT_EQ((*bare)["tokenType"], "MAC");
  EXPECT_TRUE((*bare)["user"].is_null());
}

TEST(OfficialSession, ExpiryComesFromTheStampTheLifetimeOrTheTokenClaim) {
  const int64_t jan_2024 = 1704067200000;
  struct Case {
    const char* name;
    Json payload;
    std::optional<int64_t> expires;  // none: relative to now
    bool relative_hour = false;
  } cases[] = {
      {"seconds stamp", {{"expires_at", 1700000000}}, int64_t(1700000000000)},
      {"milliseconds stamp", {{"expiresAt", int64_t(1700000000123)}}, int64_t(1700000000123)},
      {"rfc 3339 stamp", {{"expires_at", "2024-01-01T00:00:00Z"}}, jan_2024},
      {"digit text stamp", {{"expires_at", " 1700000000 "}}, int64_t(1700000000000)},
      {"stamp wins over lifetime", {{"expires_at", 1700000000}, {"expires_in", 60}}, int64_t(1700000000000)},
      {"lifetime", {{"expires_in", 3600}}, std::nullopt, true},
      {"camel lifetime", {{"expiresIn", 3600}}, std::nullopt, true},
      {"lifetime as text ignored", {{"expires_in", "3600"}}, std::nullopt},
      {"zero lifetime ignored", {{"expires_in", 0}}, std::nullopt},
      {"negative lifetime ignored", {{"expires_in", -5}}, std::nullopt},
      {"fraction lifetime ignored", {{"expires_in", 1.5}}, std::nullopt},
      // A stamp that is present but unreadable gives none; the other key is not tried.
      {"unreadable stamp", {{"expires_at", "soon"}, {"expiresAt", 1700000000}}, std::nullopt},
  };
  for (const auto& c : cases) {
    Json payload = c.payload;
    payload["access_token"] = "not-a-jwt";
    int64_t before = now_millis();
    auto session = session_from_auth_response(payload);
    ASSERT_TRUE(session.ok()) << c.name;
    const Json& expires = (*session)["expiresAt"];
    if (c.relative_hour) {
      ASSERT_TRUE(expires.is_number_integer()) << c.name;
      EXPECT_GE(expires.get<int64_t>(), before + 3600000) << c.name;
      EXPECT_LE(expires.get<int64_t>(), now_millis() + 3600000) << c.name;
    } else if (c.expires) {
      EXPECT_EQ(expires, *c.expires) << c.name;
    } else {
      EXPECT_TRUE(expires.is_null()) << c.name << " " << expires.dump();
    }
  }
  auto from_claim = session_from_auth_response({{"access_token", jwt_with({{"exp", 1800000000}})}});
  ASSERT_TRUE(from_claim.ok());
  EXPECT_EQ((*from_claim)["expiresAt"], int64_t(1800000000000));
}

TEST(OfficialSession, SavingWritesTheRealmEntryAndClearingRemovesOnlyIt) {
  Json settings = {{"zarvo_official_realm", "global"},
                   {"zarvo_official_base_url", "https://api.zarvo.com/v1"},
                   {"zarvo_auth_sessions_json", R"({"cn":{"accessToken":"cn-token"}})"}};
  save_auth_session(settings, Json{{"accessToken", "global-token"}, {"realm", "cn"}});
  auto sessions = read_realm_sessions(settings);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions["cn"], (Json{{"accessToken", "cn-token"}}));
  EXPECT_EQ(sessions["global"], (Json{{"accessToken", "global-token"},
                                      {"realm", "global"},
                                      {"realmLabel", "海外账号"},
                                      {"baseUrl", "https://api.zarvo.com/zarvo/v1"}}));
  EXPECT_EQ(Json::parse(settings["zarvo_auth_session_json"].get<std::string>()), sessions["global"]);
  // The realm and address settings are left as they were.
  EXPECT_EQ(settings["zarvo_official_realm"], "global");
  EXPECT_EQ(settings["zarvo_official_base_url"], "https://api.zarvo.com/v1");
  EXPECT_EQ(official_session_access_token(settings), "global-token");

  save_auth_session(settings, std::nullopt);
  EXPECT_EQ(settings["zarvo_auth_session_json"], "");
  sessions = read_realm_sessions(settings);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_TRUE(sessions.count("cn"));
  // With the realm's entry gone, the one left is the session.
  EXPECT_EQ(official_session_access_token(settings), "cn-token");

  Json not_object = Json::array();
  save_auth_session(not_object, Json{{"accessToken", "x"}});
  EXPECT_EQ(not_object, Json::array());
}

TEST(OfficialSession, LoadingFallsBackToTheRealmEntryThenTheOnlyEntry) {
  struct Case {
    const char* name;
    Json settings;
    std::optional<std::string> access;
  } cases[] = {
      {"current session", {{"zarvo_auth_session_json", R"({"accessToken":"current"})"}}, "current"},
      {"blank current, realm entry",
       {{"zarvo_auth_session_json", "  "},
        {"zarvo_auth_sessions_json", R"({"cn":{"accessToken":"cn"},"global":{"accessToken":"g"}})"}},
       "cn"},
      {"realm entry of the global realm",
       {{"zarvo_official_realm", "global"},
        {"zarvo_auth_sessions_json", R"({"cn":{"accessToken":"cn"},"global":{"accessToken":"g"}})"}},
       "g"},
      {"only entry of the other realm", {{"zarvo_auth_sessions_json", R"({"global":{"accessToken":"g"}})"}}, "g"},
      {"two entries, none of the realm",
       {{"zarvo_official_realm", "global"}, {"zarvo_auth_sessions_json", R"({"cn":{"accessToken":"a"},"x":{}})"}},
       std::nullopt},
      {"current is no object, map empty", {{"zarvo_auth_session_json", "[1]"}}, std::nullopt},
      {"unreadable map", {{"zarvo_auth_sessions_json", "{"}}, std::nullopt},
      {"only entry no object", {{"zarvo_auth_sessions_json", R"({"cn":"text"})"}}, std::nullopt},
      {"nothing", Json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    auto session = load_auth_session(c.settings);
    if (!c.access) {
      EXPECT_FALSE(session.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(session.has_value()) << c.name;
    EXPECT_EQ((*session)["accessToken"], *c.access) << c.name;
  }
}

TEST(OfficialSession, TokenAndKeyCountOnlyAsNonBlankCamelCaseTexts) {
  struct Case {
    const char* session;
    std::optional<std::string> access;
    std::optional<std::string> key;
  } cases[] = {
      {R"({"accessToken":" a ","apiKey":" k "})", "a", "k"},
      {R"({"accessToken":"   ","apiKey":""})", std::nullopt, std::nullopt},
      {R"({"access_token":"a","api_key":"k"})", std::nullopt, std::nullopt},
      {R"({"accessToken":5})", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    Json settings = {{"zarvo_auth_session_json", c.session}};
    EXPECT_EQ(official_session_access_token(settings), c.access) << c.session;
    EXPECT_EQ(official_session_api_key(settings), c.key) << c.session;
  }
  EXPECT_EQ(read_wechat_login_state({{"zarvo_auth_wechat_login_json", R"({"state":"s"})"}}), (Json{{"state", "s"}}));
  EXPECT_FALSE(read_wechat_login_state({{"zarvo_auth_wechat_login_json", "[]"}}).has_value());
}

TEST(OfficialSession, JsonWebTokensDecodeOnlyAsUnpaddedBase64Url) {
  std::string token = jwt_with({{"exp", 1700000000}, {"sub", " user-1 "}, {"n", 3}});
  EXPECT_EQ(jwt_expiry(token), int64_t(1700000000000));
  EXPECT_EQ(jwt_claim_text(token, "sub"), "user-1");
  EXPECT_EQ(jwt_claim_text(token, "n"), std::nullopt);
  EXPECT_EQ(jwt_claim_text(token, "missing"), std::nullopt);
  // Two pieces are enough; one is not.
  EXPECT_EQ(jwt_expiry(token.substr(0, token.rfind('.'))), int64_t(1700000000000));
  EXPECT_EQ(jwt_expiry("no-dots"), std::nullopt);
  std::string padded = encode_base64(R"({"exp":12})");
  ASSERT_NE(padded.find('='), std::string::npos);
  EXPECT_EQ(jwt_expiry("h." + padded + ".s"), std::nullopt);
  EXPECT_EQ(jwt_expiry(jwt_with({{"exp", 1.5}})), std::nullopt);
  EXPECT_EQ(jwt_expiry(jwt_with({{"exp", "1700000000"}})), std::nullopt);
  EXPECT_EQ(jwt_expiry(jwt_with({{"exp", std::numeric_limits<uint64_t>::max()}})), std::nullopt);
  EXPECT_EQ(jwt_expiry(jwt_with({{"exp", std::numeric_limits<int64_t>::max()}})), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(jwt_expiry(jwt_with({{"exp", std::numeric_limits<int64_t>::min()}})), std::numeric_limits<int64_t>::min());
}

TEST(OfficialSession, EpochNumbersAreSecondsUpToTenBillionElseMilliseconds) {
  struct Case {
    Json value;
    std::optional<int64_t> millis;
  } cases[] = {
      {1700000000, int64_t(1700000000000)},
      {int64_t(10000000000), int64_t(10000000000000)},
      {int64_t(10000000001), int64_t(10000000001)},
      {"+1700000000", int64_t(1700000000000)},
      {" -5 ", int64_t(-5000)},
      {"2024-01-01T08:00:00+08:00", int64_t(1704067200000)},
      {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()},
      {std::numeric_limits<uint64_t>::max(), std::nullopt},
      {1.5, std::nullopt},
      {"", std::nullopt},
      {"+-5", std::nullopt},
      {"12abc", std::nullopt},
      {true, std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_epoch_number(c.value), c.millis) << c.value.dump();
}

}  // namespace
}  // namespace zarvo
