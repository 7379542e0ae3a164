// The sign-in and session channels against a fake official service on
// 127.0.0.1: the SMS code, a wrong and a right code, what a caller outside
// the window sees of a sign-in, a sign-out that clears every copy of the
// login, and the auth generation deciding between overlapping flows.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "helpers/json_members.h"
#include "official_channels/official_channel_fixture.h"

namespace zarvo {
namespace {

using testing::kTestPhone;

class SignInChannels : public testing::OfficialChannelTest {};

TEST_F(SignInChannels, TheSmsCodeIsRequestedWithoutCredentials) {
  EXPECT_EQ(done("zarvo-auth:send-sms-code", Json{{"phone", "  13800000000 "}}), (Json{{"success", true}}));
  auto sent = service_.requests_to("/auth/send-sms-code");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].bearer, "none");
  EXPECT_EQ(sent[0].json(), (Json{{"phone", kTestPhone}}));
  EXPECT_FALSE(service_.sms_code(kTestPhone).empty());
}

TEST_F(SignInChannels, AWrongCodeStoresNothingAndLeavesTheGenerationAlone) {
  (void)sms_code_payload();
  const Json before = settings();
  const uint64_t generation_before = generation();
  auto result = call("zarvo-auth:login-sms", Json{{"phone", kTestPhone}, {"code", "000000"}});
  ASSERT_FALSE(result.ok());
  // The service's own reason, not the missing token.
  EXPECT_EQ(result.error(), "验证码错误或已过期");
  EXPECT_EQ(settings(), before);
  EXPECT_EQ(generation(), generation_before);
  EXPECT_EQ(done("auth:get-state").value("status", ""), "anonymous");
}

TEST_F(SignInChannels, AnAnswerWithoutTokensIsNoSignIn) {
  Json payload = sms_code_payload();
  service_.answer_without_tokens(true);
  const uint64_t generation_before = generation();
  auto result = call("zarvo-auth:login-sms", payload);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "登录结果缺少 access_token");
  EXPECT_EQ(done("zarvo-auth:get-session-cached")["session"], nullptr);
  EXPECT_EQ(generation(), generation_before);
}

TEST_F(SignInChannels, ASignInStoresTheSessionAndTheRuntimeFollows) {
  Json payload = sms_code_payload();
  payload["inviteCode"] = "  INV1 ";
  Json reply = done("zarvo-auth:login-sms", payload);
  EXPECT_EQ(reply.value("success", false), true);
  EXPECT_EQ(reply.value("routeSynced", false), true);
  ASSERT_TRUE(reply["session"].is_object());
  EXPECT_FALSE(json_text(reply["session"], "accessToken").empty());

  auto sign_ins = service_.requests_to("/auth/login/sms");
  ASSERT_EQ(sign_ins.size(), 1u);
  EXPECT_EQ(sign_ins[0].bearer, "none");
  EXPECT_EQ(sign_ins[0].json().value("invite_code", ""), "INV1");

  Json state = done("auth:get-state");
  EXPECT_EQ(state.value("status", ""), "authenticated");
  EXPECT_EQ(state.value("loggedIn", false), true);
  EXPECT_EQ(secrets_in(state.dump()), std::vector<std::string>{}) << "the snapshot carries no secret";
  EXPECT_EQ(done("zarvo-auth:get-session-cached")["session"].value("accessToken", ""),
            json_text(reply["session"], "accessToken"));
  EXPECT_FALSE(sink_->named("auth:state-changed").empty());
  EXPECT_FALSE(sink_->named("zarvo-auth:session-updated").empty());
}

TEST_F(SignInChannels, OnlyTheWindowSignsInAndOutsideCallersSeeNoSecret) {
  Json payload = sms_code_payload();
  for (const char* channel : {"auth:login-sms", "zarvo-auth:login-sms", "zarvo-auth:register-sms"}) {
    auto refused = call(channel, payload, ChannelCaller::Outside);
    ASSERT_FALSE(refused.ok()) << channel;
    EXPECT_EQ(refused.error(), "审批只能由用户在应用窗口中处理") << channel;
  }
  EXPECT_EQ(done("zarvo-auth:get-session-cached")["session"], nullptr);
  Json reply = done("auth:login-sms", payload);
  EXPECT_EQ(reply.value("success", false), true);
  ASSERT_TRUE(reply["session"].is_object());
  for (const char* channel :
       {"auth:get-state", "zarvo-auth:get-session-cached", "official:auth:get-session", "zarvo-auth:me",
        "zarvo-auth:refresh", "zarvo-auth:api-keys:list", "official:models:list"}) {
    auto answer = call(channel, nullptr, ChannelCaller::Outside);
    if (answer.ok()) {
      EXPECT_EQ(secrets_in(answer->dump()), std::vector<std::string>{}) << channel;
    }
  }
  // The window's own answer carries the session whole.
  EXPECT_FALSE(secrets_in(done("zarvo-auth:get-session-cached").dump()).empty());
}

TEST_F(SignInChannels, SignOutClearsEveryCopyOfTheLogin) {
  Json reply = done("zarvo-auth:login-sms", sms_code_payload());
  ASSERT_EQ(reply.value("success", false), true);
  ASSERT_FALSE(secrets_in(settings().dump()).empty()) << "the sign-in stored its credentials";

  EXPECT_EQ(done("auth:logout"), (Json{{"success", true}, {"routing", {{"cleared", true}}}}));
  Json after = settings();
  EXPECT_EQ(done("zarvo-auth:get-session-cached")["session"], nullptr);
  EXPECT_EQ(secrets_in(after.dump()), std::vector<std::string>{})
      << "session, realm entry, official source, flat keys and the key cache hold no secret";
  for (const Json& record : read_json_array_setting(after, "zarvo_auth_api_keys_json")) {
    EXPECT_FALSE(record.contains("apiKey")) << record.dump();
    EXPECT_FALSE(record.contains("isCurrent")) << record.dump();
  }
  Json state = done("auth:get-state");
  EXPECT_EQ(state.value("status", ""), "anonymous");
  EXPECT_EQ(state.value("loggedIn", true), false);

  ASSERT_TRUE(wait_for_auth_cache_writes(std::chrono::seconds(10)));
  auto file = read_auth_cache_file(state_->store_path);
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_FALSE(file->session.has_value()) << "auth-state.json is rewritten without the session";
}

// The sign-in moves the generation on after its request: a sign-out made
// while the request was in flight is overtaken, and the sign-in is stored.
TEST_F(SignInChannels, ASignInThatEndsAfterASignOutIsStored) {
  Json payload = sms_code_payload();
  service_.stall("/auth/login/sms");
  auto sign_in = std::async(std::launch::async, [&] { return call("zarvo-auth:login-sms", payload); });
  wait_for_stalled(1);
  EXPECT_EQ(done("zarvo-auth:logout").value("success", false), true);
  service_.release("/auth/login/sms");
  auto signed_in = sign_in.get();
  ASSERT_TRUE(signed_in.ok()) << signed_in.error();
  EXPECT_EQ(done("zarvo-auth:get-session-cached")["session"].value("accessToken", ""),
            json_text((*signed_in)["session"], "accessToken"));
  EXPECT_EQ(done("auth:get-state").value("status", ""), "authenticated");
}

// A flow that began before a sign-out carries the generation it read as the
// call came in: its write-back is dropped and the login stays gone.
TEST_F(SignInChannels, AFlowOvertakenByASignOutStoresNothing) {
  sign_in();
  service_.stall("/users/me/points");
  auto points = std::async(std::launch::async, [&] { return call("zarvo-auth:points"); });
  wait_for_stalled(1);
  EXPECT_EQ(done("zarvo-auth:logout").value("success", false), true);
  service_.release("/users/me/points");
  auto answer = points.get();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "auth generation changed; stale update dropped");
  EXPECT_EQ(done("zarvo-auth:get-session-cached")["session"], nullptr);
  EXPECT_EQ(secrets_in(settings().dump()), std::vector<std::string>{});
  EXPECT_EQ(done("auth:get-state").value("status", ""), "anonymous");
}

TEST_F(SignInChannels, TwoRefreshRequestsStartOneBackgroundRefresh) {
  sign_in();
  // The first refresh is held at the points, so it still runs when the
  // second request comes.
  service_.stall("/users/me/points");
  Json first = done("zarvo-auth:refresh");
  Json second = done("auth:refresh-now");
  EXPECT_EQ(first.value("queued", false), true);
  EXPECT_EQ(first.value("started", false), true) << first.dump();
  EXPECT_EQ(first.value("alreadyInFlight", true), false);
  EXPECT_EQ(second.value("started", true), false) << second.dump();
  EXPECT_EQ(second.value("alreadyInFlight", false), true);
  EXPECT_FALSE(json_text(second, "requestedAt").empty());
  service_.release("/users/me/points");
  wait_refresh_idle();
  EXPECT_EQ(done("zarvo-auth:refresh").value("started", false), true) << "a new refresh once the first ended";
  wait_refresh_idle();
}

}  // namespace
}  // namespace zarvo
