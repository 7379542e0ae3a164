// The official account family as the dispatcher asks it: the names it takes
// and declines, the older names, the sign-in state answered first, the
// channels answered without the service (missing input, the caches, the
// channels not built), and what a caller outside the window receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "auth/auth_runtime.h"
#include "commands/dispatch.h"
#include "commands/family_routers.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

// Nothing listens on the discard port of the loopback address: a request
// that should not be made fails at once instead of leaving the machine.
constexpr const char* kNoService = "http://127.0.0.1:9";

class OfficialRouter : public ::testing::Test {
 protected:
  void SetUp() override { state_ = testing::make_test_app_state(env_, settings_with(Json::object())); }

  static Json settings_with(Json extra) {
    Json settings = {{"zarvo_official_base_url", kNoService}};
    if (extra.is_object()) settings.update(extra);
    return settings;
  }
  void use_settings(Json extra) { state_ = testing::make_test_app_state(env_, settings_with(std::move(extra))); }

  ChannelOutcome ask(std::string_view channel, const Json& payload = nullptr) {
    return ask_chain_router("handle_official_account_channel", *state_, channel, payload);
  }
  Json done(std::string_view channel, const Json& payload = nullptr, ChannelCaller caller = ChannelCaller::Window) {
    auto result = dispatch_ipc_channel(*state_, channel, payload, caller);
    EXPECT_TRUE(result.ok()) << channel << ": " << (result.ok() ? "" : result.error());
    return result.ok() ? *result : Json();
  }
  std::string failed(std::string_view channel, const Json& payload = nullptr) {
    auto result = dispatch_ipc_channel(*state_, channel, payload);
    EXPECT_FALSE(result.ok()) << channel << " answered " << (result.ok() ? result->dump() : "");
    return result.ok() ? "" : result.error();
  }

  testing::TempEnv env_;
  testing::ScopedRecordingSink sink_;
  std::unique_ptr<AppState> state_;
};

TEST_F(OfficialRouter, ForeignNamesAreDeclinedAndUnknownOfficialNamesEndUnknown) {
  for (const char* channel : {"spaces:list", "app:get-version", "wechat-official:bind", "zarvo-auth", "auth"}) {
    EXPECT_TRUE(std::holds_alternative<ChannelNotHandled>(ask(channel))) << channel;
  }
  // A name under the family's prefixes that no table lists travels on and
  // ends as unknown: nothing in the family guesses at it.
  for (const char* channel : {"zarvo-auth:nope", "official:models:list-all", "auth:get-stat"}) {
    EXPECT_TRUE(std::holds_alternative<ChannelNotHandled>(ask(channel))) << channel;
    EXPECT_EQ(failed(channel), unknown_channel_text(channel));
  }
}

TEST_F(OfficialRouter, TheSignInStateIsTheSnapshotItself) {
  Json state = done("auth:get-state");
  EXPECT_EQ(state.value("status", ""), "anonymous");
  EXPECT_EQ(state.value("loggedIn", true), false);
  EXPECT_FALSE(state.contains("success")) << "the snapshot comes without a wrapper";
}

TEST_F(OfficialRouter, OlderNamesAnswerAsTheNamesTheyStandFor) {
  struct Case {
    const char* older;
    const char* current;
    Json payload;
  };
  for (const Case& c : std::vector<Case>{
           {"auth:login-sms", "zarvo-auth:login-sms", Json{{"phone", "13800000000"}}},
           {"auth:refresh-now", "zarvo-auth:refresh", nullptr},
           {"auth:logout", "zarvo-auth:logout", nullptr},
       }) {
    auto older = dispatch_ipc_channel(*state_, c.older, c.payload);
    auto current = dispatch_ipc_channel(*state_, c.current, c.payload);
    ASSERT_TRUE(older.ok() && current.ok()) << c.older;
    EXPECT_EQ(*older, *current) << c.older;
  }
  // The WeChat QR sign-in's older names start and poll the same login.
  EXPECT_EQ(done("auth:login-wechat-poll"), done("zarvo-auth:wechat-status"));
  EXPECT_EQ(done("auth:login-wechat-poll"), (Json{{"success", false}, {"error", "sessionId 不能为空"}}));
}

// Input the user can mend is answered inside the reply, and nothing is sent.
TEST_F(OfficialRouter, MissingInputIsAnsweredInTheReply) {
  struct Case {
    const char* channel;
    Json payload;
    const char* error;
  };
  for (const Case& c : std::vector<Case>{
           {"zarvo-auth:send-sms-code", nullptr, "请输入手机号"},
           {"zarvo-auth:send-sms-code", Json{{"phone", "   "}}, "请输入手机号"},
           {"zarvo-auth:send-sms-code", Json{{"phone", 13800000000LL}}, "请输入手机号"},
           {"zarvo-auth:login-sms", Json{{"phone", 13800000000LL}, {"code", "123456"}}, "请输入手机号和验证码"},
           {"zarvo-auth:login-sms", Json{{"phone", "13800000000"}, {"code", " "}}, "请输入手机号和验证码"},
           {"zarvo-auth:register-sms", Json{{"code", "123456"}}, "请输入手机号和验证码"},
           {"zarvo-auth:login-sms", Json::array({"13800000000", "123456"}), "请输入手机号和验证码"},
           {"zarvo-auth:login-wechat-code", Json{{"code", ""}}, "缺少微信授权 code"},
           {"zarvo-auth:refresh", nullptr, "官方账号未登录"},
       }) {
    EXPECT_EQ(done(c.channel, c.payload), (Json{{"success", false}, {"error", c.error}}))
        << c.channel << " " << c.payload.dump();
  }
}

TEST_F(OfficialRouter, TheSmsCodeRequestReportsAnUnreachableServiceInTheReply) {
  Json reply = done("zarvo-auth:send-sms-code", Json{{"phone", "13800000000"}});
  EXPECT_EQ(reply.value("success", true), false);
  EXPECT_FALSE(reply.value("error", "").empty());
}

TEST_F(OfficialRouter, CachedRepliesWithoutASession) {
  EXPECT_EQ(done("zarvo-auth:get-session-cached"), (Json{{"success", true}, {"session", nullptr}}));
  EXPECT_EQ(done("official:auth:get-session"), (Json{{"success", true}, {"session", nullptr}}));
  EXPECT_EQ(done("zarvo-auth:me"), (Json{{"success", true}, {"user", Json::object()}}));
}

TEST_F(OfficialRouter, CachedPricingIsAnsweredOnlyForAnObject) {
  struct Case {
    Json cache;
    bool success;
  };
  for (const Case& c : std::vector<Case>{
           {nullptr, false},
           {"[1,2]", false},
           {"not json", false},
           {R"({"models":[{"id":"m","price":1}]})", true},
       }) {
    use_settings(c.cache.is_null() ? Json::object() : Json{{"zarvo_official_pricing_json", c.cache}});
    Json reply = done("zarvo-auth:pricing");
    EXPECT_EQ(reply.value("success", !c.success), c.success) << c.cache.dump();
    EXPECT_EQ(reply.value("stale", false), true);
    EXPECT_EQ(reply["pricing"].is_object(), c.success) << c.cache.dump();
  }
}

TEST_F(OfficialRouter, SignOutWhileSignedOutSucceeds) {
  EXPECT_EQ(done("zarvo-auth:logout"), (Json{{"success", true}, {"routing", {{"cleared", true}}}}));
}

TEST_F(OfficialRouter, TheRealmSwitchIsRefusedForAnUnknownRealmAndWhileSignedIn) {
  EXPECT_EQ(failed("zarvo-auth:set-realm"), "未知账号区");
  EXPECT_EQ(failed("zarvo-auth:set-realm", Json{{"realm", "mars"}}), "未知账号区");
  // The switch points the address at the realm's built-in host; with the
  // model defaults set up already, the update after it asks that host nothing.
  use_settings(Json{{"ai_model_defaults_initialized_at", "1700000000000"}});
  Json reply = done("zarvo-auth:set-realm", Json{{"realm", "global"}});
  EXPECT_EQ(reply.value("activeRealm", ""), "global");
  ASSERT_TRUE(reply["realms"].is_array());
  EXPECT_EQ(reply["session"], nullptr);

  Json session = {{"accessToken", "a-token"}, {"refreshToken", "r-token"}, {"expiresAt", 0}};
  use_settings(Json{{"zarvo_auth_session_json", session.dump()}});
  for (const char* realm : {"cn", "global", "mars"})
    EXPECT_EQ(failed("zarvo-auth:set-realm", Json{{"realm", realm}}), "切换账号区前请先退出当前账号") << realm;
}

TEST_F(OfficialRouter, ASessionSetByTheFrontEndIsStoredAndAnsweredUnchanged) {
  Json whole = {{"accessToken", "a-token"}, {"refreshToken", "r-token"}, {"user", {{"nickname", "Li"}}}};
  EXPECT_EQ(done("official:auth:set-session", whole), (Json{{"success", true}, {"session", whole}}));
  Json cached = done("zarvo-auth:get-session-cached");
  ASSERT_TRUE(cached["session"].is_object());
  EXPECT_EQ(cached["session"].value("accessToken", ""), "a-token");
  EXPECT_EQ(done("zarvo-auth:me")["user"], whole["user"]);

  Json wrapped = {{"session", {{"accessToken", "b-token"}}}, {"other", 1}};
  EXPECT_EQ(done("official:auth:set-session", wrapped), (Json{{"success", true}, {"session", wrapped["session"]}}));
}

TEST_F(OfficialRouter, ACallerOutsideTheWindowNeverReceivesSessionCredentials) {
  Json whole = {{"accessToken", "a-token"},
                {"refreshToken", "r-token"},
                {"apiKey", "sk-0123456789abcdefwxyz"},
                {"user", {{"nickname", "Li"}}}};
  // Swapping in a session is the user's: an outside caller is refused and
  // the session stays as it was.
  const Json before = done("zarvo-auth:get-session-cached");
  auto swapped = dispatch_ipc_channel(*state_, "official:auth:set-session", whole, ChannelCaller::Outside);
  ASSERT_FALSE(swapped.ok());
  EXPECT_EQ(swapped.error(), "审批只能由用户在应用窗口中处理");
  EXPECT_EQ(done("zarvo-auth:get-session-cached"), before);
  done("official:auth:set-session", whole);
  for (const char* channel : {"zarvo-auth:get-session-cached", "official:auth:get-session"}) {
    Json session = done(channel, nullptr, ChannelCaller::Outside)["session"];
    ASSERT_TRUE(session.is_object()) << channel;
    for (const char* member : {"accessToken", "refreshToken", "apiKey", "access_token", "refresh_token", "api_key"})
      EXPECT_FALSE(session.contains(member)) << channel << " " << member;
  }
  // The window itself still sees the session whole.
  EXPECT_EQ(done("zarvo-auth:get-session-cached")["session"].value("apiKey", ""), "sk-0123456789abcdefwxyz");
}

// The written reply lists the eleven members in the order the state events
// use, for the window and for a caller outside it, signed in or not.
TEST_F(OfficialRouter, TheSignInStateKeepsItsMemberOrder) {
  const std::vector<std::string> order{"status",        "loggedIn",      "session",        "points",
                                       "models",        "callRecords",   "degradedReason", "lastError",
                                       "lastErrorKind", "lastRefreshAt", "nextRefreshAtMs"};
  auto written_keys = [](const Json& reply) {
    std::vector<std::string> keys;
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(json_compact_text(reply));
    for (auto it = parsed.begin(); it != parsed.end(); ++it) keys.push_back(it.key());
    return keys;
  };
  struct Case {
    const char* name;
    ChannelCaller caller;
    bool signed_in;
  } cases[] = {{"window, signed out", ChannelCaller::Window, false},
               {"outside, signed out", ChannelCaller::Outside, false},
               {"window, signed in", ChannelCaller::Window, true},
               {"outside, signed in", ChannelCaller::Outside, true}};
  for (const Case& c : cases) {
    if (c.signed_in) {
      ASSERT_TRUE(state_->auth_runtime
                      .with([](AuthRuntime& runtime) {
                        runtime.status = AuthStatus::Authenticated;
                        runtime.session = Json{{"user", {{"id", "u-1"}}}, {"accessToken", "at-secret"}};
                        runtime.refresh_token = "rt-secret";
                      })
                      .ok());
    }
    Json reply = done("auth:get-state", nullptr, c.caller);
    EXPECT_EQ(written_keys(reply), order) << c.name << ": " << json_compact_text(reply);
    EXPECT_EQ(json_compact_text(reply).find("secret"), std::string::npos) << c.name;
  }
}

TEST_F(OfficialRouter, ABrokenAuthRuntimeReadsAsSignedOutAndStopsTheSignOut) {
  state_->auth_runtime.mark_broken();
  EXPECT_EQ(json_compact_text(done("auth:get-state")), auth_snapshot_text(AuthStateSnapshot{}));
  EXPECT_EQ(failed("zarvo-auth:logout"), "Auth runtime lock is poisoned");
}

TEST_F(OfficialRouter, ABrokenStoreLockFailsTheCallOrIsTheSmsCodeReplysError) {
  state_->store->mark_broken();
  for (const char* channel :
       {"zarvo-auth:get-session-cached", "official:auth:get-session", "zarvo-auth:me", "zarvo-auth:pricing",
        "zarvo-auth:refresh", "zarvo-auth:points", "official:account:summary", "zarvo-auth:set-realm",
        "official:auth:set-session", "official:auth:clear-session"}) {
    EXPECT_EQ(failed(channel, Json{{"realm", "cn"}}), "状态锁已损坏") << channel;
  }
  EXPECT_EQ(failed("zarvo-auth:login-sms", Json{{"phone", "13800000000"}, {"code", "123456"}}), "状态锁已损坏");
  EXPECT_EQ(done("zarvo-auth:send-sms-code", Json{{"phone", "13800000000"}}),
            (Json{{"success", false}, {"error", "状态锁已损坏"}}));
}

}  // namespace
}  // namespace zarvo
