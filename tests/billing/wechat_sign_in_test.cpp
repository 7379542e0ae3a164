// The WeChat QR sign-in against the fake official service: the pending login
// built from the start's answer, the state sent percent-encoded, polls that
// store nothing until the login is confirmed, the confirmation that signs in
// (with no token in any kept or answered "raw"), the answer from the store
// afterwards, and the status line of the official sign-in log.
#include "app_state/app_store.h"
#include "app_state/settings_keys.h"
#include "auth/auth_runtime.h"
#include "commands/dispatch.h"
#include "commands/official/auth_flow/wechat_sign_in.h"
#include "official_data/official_data_fixture.h"
#include "official_support/official_session.h"
#include "support/refusing_port.h"

namespace zarvo::testing {
namespace {

TEST(WechatLoginRecord, ItsFieldsAndTheirFallbacks) {
  struct Case {
    Json answer;
    Json expected;  // the members that differ from the plain start
  };
  const Json plain = {{"enabled", true},  {"sessionId", ""},     {"qrContentUrl", ""}, {"url", ""},
                      {"expiresIn", 120}, {"status", "PENDING"}, {"createdAt", 7}};
  for (const Case& c : std::vector<Case>{
           {Json::object(), Json::object()},
           {Json{{"session_id", " s1 "}, {"sessionId", "s2"}}, Json{{"sessionId", "s1"}}},
           {Json{{"sessionId", "s2"}}, Json{{"sessionId", "s2"}}},
           {Json{{"url", "https://u"}}, Json{{"url", "https://u"}, {"qrContentUrl", "https://u"}}},
           {Json{{"url", "https://u"}, {"qrContentUrl", "https://q"}},
            Json{{"url", "https://u"}, {"qrContentUrl", "https://q"}}},
           {Json{{"qr_content_url", "https://a"}, {"qrContentUrl", "https://q"}}, Json{{"qrContentUrl", "https://a"}}},
           {Json{{"expires_in", 300}}, Json{{"expiresIn", 300}}},
           {Json{{"expires_in", 90.5}}, Json::object()},
           {Json{{"expires_in", "300"}}, Json::object()},
           {Json{{"expires_in", 18446744073709551615ull}}, Json::object()},
           {Json{{"expiresIn", 60}}, Json{{"expiresIn", 60}}},
           {Json{{"expires_in", "x"}, {"expiresIn", 60}}, Json::object()},
           {Json{{"enabled", false}}, Json{{"enabled", false}}},
           {Json{{"enabled", "false"}}, Json::object()},
           {Json{{"status", "waiting"}}, Json{{"status", "waiting"}}},
       }) {
    Json expected = plain;
    for (auto& [key, value] : c.expected.items()) expected[key] = value;
    EXPECT_EQ(wechat_login_record(c.answer, 7), expected) << c.answer.dump();
  }
}

TEST(WechatLoginRecord, KeptAnswersCarryNoCredential) {
  const Json answer = {{"status", "CONFIRMED"},
                       {"auth_payload", {{"access_token", "a"}}},
                       {"openid", "o1"},
                       {"access_token", "x"},
                       {"user", {{"id", "u1"}, {"refreshToken", "r"}, {"api_key", "k"}}}};
  EXPECT_EQ(wechat_answer_without_credentials(answer),
            (Json{{"status", "CONFIRMED"}, {"openid", "o1"}, {"user", {{"id", "u1"}}}}));
}

class WechatSignIn : public OfficialDataTest {
 protected:
  Json call(const std::string& channel, const Json& payload = Json::object()) {
    Result<Json> answer = dispatch_ipc_channel(*state, channel, payload);
    EXPECT_TRUE(answer.ok()) << channel << ": " << (answer.ok() ? "" : answer.error());
    return answer.ok() ? *answer : Json();
  }
  Json stored_login() { return read_wechat_login_state(stored()).value_or(Json()); }
  // Settings with the trace lines kept in the store, so a test can read them.
  Json traced(Json settings) {
    settings["debug_log_enabled"] = true;
    return settings;
  }
  size_t status_lines() {
    auto lines = state->store->with([](AppStore& store) { return store.debug_logs; });
    size_t count = 0;
    if (lines.ok())
      for (const std::string& line : *lines) count += line.find("[official-auth] wechat-status") != std::string::npos;
    return count;
  }
};

// The state reaches the service as the one member it is: "&", "=" and "/"
// were encoded, so the service reads them back unchanged.
TEST_F(WechatSignIn, TheStateIsSentAsOneQueryMember) {
  start(signed_out_settings());
  for (const auto& [given, received] : std::vector<std::pair<Json, std::string>>{
           {Json::object(), "zarvo-desktop"},
           {Json{{"state", "   "}}, "zarvo-desktop"},
           {Json{{"state", " a b&c=d/e "}}, "a b&c=d/e"},
       }) {
    call("zarvo-auth:wechat-url", given);
    const auto requests = service.requests_to("/auth/login/wechat/url");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().bearer, "none");
    EXPECT_EQ(requests.back().query, "state=" + received) << given.dump();
  }
}

TEST_F(WechatSignIn, PendingAndScannedPollsStoreNothingAndTheConfirmationSignsIn) {
  start(traced(signed_out_settings()));
  Json started = call("auth:login-wechat-start");
  ASSERT_EQ(started["success"], true);
  const std::string id = started["data"]["sessionId"];
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(started["data"]["status"], "PENDING");
  EXPECT_EQ(stored_login(), started["data"]);

  Json polled = call("zarvo-auth:wechat-status");
  EXPECT_EQ(polled["data"]["status"], "PENDING");
  EXPECT_EQ(polled["data"]["sessionId"], id);
  EXPECT_TRUE(polled["data"]["session"].is_null());
  EXPECT_EQ(status_lines(), 0u) << "a poll that stays pending writes no line";

  service.scan_wechat_login(id);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(call("zarvo-auth:wechat-status")["data"]["status"], "SCANNED");
  EXPECT_EQ(status_lines(), 2u) << "every scanned poll writes its line";
  EXPECT_EQ(stored_login()["status"], "PENDING") << "an unconfirmed poll is never stored";
  EXPECT_FALSE(load_auth_session(stored()));

  service.confirm_wechat_login(id);
  polled = call("auth:login-wechat-poll", Json{{"sessionId", id}});
  ASSERT_EQ(polled["success"], true) << polled.dump();
  EXPECT_EQ(polled["data"]["status"], "CONFIRMED");
  ASSERT_TRUE(polled["data"]["session"].is_object());
  EXPECT_FALSE(polled["data"]["raw"].contains("auth_payload"));
  EXPECT_EQ(polled["data"]["raw"]["openid"], "openid-" + id);
  auto session = load_auth_session(stored());
  ASSERT_TRUE(session);
  EXPECT_EQ((*session)["user"]["phone"], "wechat-qr:" + id);
  EXPECT_TRUE(official_session_api_key(stored()));
  const Json kept = stored_login();
  EXPECT_EQ(kept["status"], "CONFIRMED");
  EXPECT_TRUE(kept.contains("confirmedAt"));
  EXPECT_FALSE(kept["raw"].contains("auth_payload"));
  for (const std::string& secret : service.issued_secrets())
    EXPECT_EQ(kept.dump().find(secret), std::string::npos) << "the kept login holds " << service.secret_name(secret);
  EXPECT_EQ(sink->named("settings:updated").back().payload()["source"], "official-wechat-confirmed");
  Result<uint64_t> generation = current_auth_generation(*state);
  ASSERT_TRUE(generation.ok());

  // Once confirmed, a poll of the same login is answered from the store.
  const size_t asked = service.requests_to("/auth/login/wechat/status").size();
  Json again = call("zarvo-auth:wechat-status", Json{{"sessionId", id}});
  EXPECT_EQ(again["data"]["status"], "CONFIRMED");
  EXPECT_EQ(again["data"]["session"], polled["data"]["session"]);
  EXPECT_EQ(again["data"]["raw"], kept["raw"]);
  EXPECT_EQ(service.requests_to("/auth/login/wechat/status").size(), asked);
  EXPECT_EQ(*current_auth_generation(*state), *generation);
}

TEST_F(WechatSignIn, WithoutAnIdThePollAnswersInTheReplyAndAsksNothing) {
  start(signed_out_settings());
  EXPECT_EQ(call("zarvo-auth:wechat-status"), (Json{{"success", false}, {"error", "sessionId 不能为空"}}));
  EXPECT_TRUE(service.requests_to("/auth/login/wechat/status").empty());
}

TEST_F(WechatSignIn, ABrokenLoginLockFailsThePoll) {
  start(signed_out_settings());
  state->wechat_login.mark_broken();
  Result<Json> answer = dispatch_ipc_channel(*state, "zarvo-auth:wechat-status", Json{{"sessionId", "x"}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "微信登录状态锁已损坏");
}

TEST_F(WechatSignIn, AnUnreachableServiceFailsTheStartAndStoresNothing) {
  RefusingLoopbackPort refusing;
  start(Json{{settings_key::kOfficialBaseUrl, "http://127.0.0.1:" + std::to_string(refusing.port())}});
  Result<Json> answer = dispatch_ipc_channel(*state, "zarvo-auth:wechat-url", Json::object());
  EXPECT_FALSE(answer.ok());
  EXPECT_FALSE(read_wechat_login_state(stored()));
}

}  // namespace
}  // namespace zarvo::testing
