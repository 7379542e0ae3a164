// The official account channels that read and refresh the account's data
// (points, pricing, the summary), the bootstrap, clearing a session, the
// realm switch and the other two sign-in forms, against the fake service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "official_channels/official_channel_fixture.h"

namespace zarvo {
namespace {

using testing::kTestPhone;

class AccountChannels : public testing::OfficialChannelTest {};

// "stale" describes the cached points as they were before the fetch: fresh
// only for a points record whose own time is less than a minute old.
TEST_F(AccountChannels, PointsAreStaleUnlessTheCacheIsUnderAMinuteOld) {
  sign_in();
  struct Case {
    const char* what;
    Json refreshed_at;  // null: no cache at all
    bool stale;
  };
  const int64_t now = now_millis();
  for (const Case& c : std::vector<Case>{
           {"no cache", nullptr, true},
           {"half a minute old", now - 30'000, false},
           {"half a minute old, as decimal text", std::to_string(now - 30'000), false},
           {"a minute old", now - 60'000, true},
           {"time 0", 0, true},
           {"negative time", -5, true},
           {"time not a number", "soon", true},
           {"no time", "absent", true},
       }) {
    change_settings([&](Json& settings) {
      if (c.refreshed_at.is_null()) {
        settings.erase("zarvo_auth_points_json");
        return;
      }
      Json cached = {{"points", 10}};
      if (c.refreshed_at != "absent") cached["refreshedAtMs"] = c.refreshed_at;
      settings["zarvo_auth_points_json"] = cached.dump();
    });
    Json reply = done("zarvo-auth:points");
    EXPECT_EQ(reply.value("stale", !c.stale), c.stale) << c.what;
    EXPECT_EQ(reply.value("success", false), true) << c.what;
    EXPECT_EQ(reply["error"], nullptr) << c.what;
    ASSERT_TRUE(reply["points"].is_object()) << c.what;
    EXPECT_EQ(reply["points"].value("points", 0.0), 1234.0) << c.what << ": the fetched balance";
  }
  // The fetched record is cached.
  EXPECT_NE(json_text(settings(), "zarvo_auth_points_json").find("1234"), std::string::npos);
}

TEST_F(AccountChannels, PointsWithoutALoginAreFetchedAndTheFailureIsTheReplysError) {
  Json reply = done("zarvo-auth:points");
  EXPECT_EQ(reply.value("stale", true), false) << "nothing to go stale without a login";
  EXPECT_FALSE(json_text(reply, "error").empty()) << reply.dump();
}

TEST_F(AccountChannels, PricingIsRefreshedFromTheServiceThenAnsweredFromTheCache) {
  Json refreshed = done("zarvo-auth:pricing-refresh");
  EXPECT_EQ(refreshed.value("success", false), true);
  EXPECT_EQ(refreshed.value("stale", true), false);
  ASSERT_TRUE(refreshed["pricing"].is_object()) << refreshed.dump();
  const size_t requests = service_.requests().size();
  Json cached = done("zarvo-auth:pricing");
  EXPECT_EQ(cached, (Json{{"success", true}, {"pricing", refreshed["pricing"]}, {"stale", true}}));
  EXPECT_EQ(service_.requests().size(), requests) << "the cached pricing asks nobody";
}

TEST_F(AccountChannels, TheSummaryIsTheServicesAccountOrTheLocalOne) {
  Json local = done("official:account:summary");
  EXPECT_EQ(local.value("success", false), true);
  EXPECT_TRUE(local["summary"].is_object()) << "signed out: the summary built from local data";

  sign_in();
  Json remote = done("official:account:summary");
  EXPECT_EQ(remote.value("success", false), true);
  ASSERT_TRUE(remote["summary"].is_object());
  EXPECT_TRUE(remote["summary"].dump().find("api_key_count") != std::string::npos)
      << "the \"/account\" answer as received: " << remote.dump();
  auto asked = service_.requests_to("/account");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().bearer.rfind("access#", 0), 0u) << asked.back().bearer;
}

TEST_F(AccountChannels, TheBootstrapRunsWithTheReasonOfItsChannel) {
  EXPECT_EQ(json_text(done("zarvo-auth:bootstrap"), "reason"), "manual");
  EXPECT_EQ(json_text(done("zarvo-auth:bootstrap", Json{{"reason", " resume "}}), "reason"), "resume");
  EXPECT_EQ(json_text(done("zarvo-auth:get-session"), "reason"), "get-session");
  sign_in();
  Json signed_in = done("zarvo-auth:get-session");
  EXPECT_EQ(signed_in.value("loggedIn", false), true) << signed_in.dump();
}

TEST_F(AccountChannels, ClearingTheSessionEndsTheLoginThroughTheSettings) {
  sign_in();
  const uint64_t before = generation();
  EXPECT_EQ(done("official:auth:clear-session"), (Json{{"success", true}}));
  EXPECT_GT(generation(), before);
  EXPECT_EQ(done("zarvo-auth:get-session-cached")["session"], nullptr);
  EXPECT_EQ(secrets_in(settings().dump()), std::vector<std::string>{});
  EXPECT_EQ(done("auth:get-state").value("status", ""), "anonymous");
}

TEST_F(AccountChannels, ARefreshTokenAloneIsALoginToRefresh) {
  ASSERT_EQ(done("official:auth:set-session", Json{{"refreshToken", "not-issued"}}).value("success", false), true);
  Json reply = done("zarvo-auth:refresh");
  EXPECT_EQ(reply.value("started", false), true) << reply.dump();
  EXPECT_EQ(json_text(reply["session"], "refreshToken"), "not-issued");
  wait_refresh_idle();
}

TEST_F(AccountChannels, TheRealmSwitchAnnouncesTheRealms) {
  // The switch points the address at the realm's built-in host; with the
  // model defaults set up already, the update after it asks that host nothing.
  change_settings([](Json& settings) { settings["ai_model_defaults_initialized_at"] = "1700000000000"; });
  Json reply = done("zarvo-auth:set-realm", Json{{"realm", "global"}});
  EXPECT_EQ(json_text(reply, "activeRealm"), "global");
  ASSERT_EQ(reply["realms"].size(), 2u);
  EXPECT_EQ(json_text(reply["realms"][0], "id"), "cn");
  EXPECT_EQ(reply["realms"][1].value("active", false), true);
  auto announced = sink_->named("zarvo-auth:data-updated");
  ASSERT_FALSE(announced.empty());
  EXPECT_EQ(announced.back().payload(), (Json{{"realm", "global"}, {"realms", reply["realms"]}}));
  EXPECT_EQ(json_text(settings(), "zarvo_official_realm"), "global");
}

TEST_F(AccountChannels, RegistrationAndTheWechatCodeSignInLikeTheSmsSignIn) {
  Json payload = sms_code_payload();
  payload["inviteCode"] = "   ";
  Json registered = done("zarvo-auth:register-sms", payload);
  EXPECT_EQ(registered.value("success", false), true);
  auto sent = service_.requests_to("/auth/register/sms");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].json(), (Json{{"phone", kTestPhone}, {"code", payload["code"]}, {"invite_code", nullptr}}));
  wait_refresh_idle();
  EXPECT_EQ(done("zarvo-auth:logout").value("success", false), true);

  Json wechat = done("zarvo-auth:login-wechat-code", Json{{"code", " wx-code "}});
  EXPECT_EQ(wechat.value("success", false), true);
  auto exchanged = service_.requests_to("/auth/login/wechat");
  ASSERT_EQ(exchanged.size(), 1u);
  EXPECT_EQ(exchanged[0].json(), (Json{{"code", "wx-code"}}));
  EXPECT_EQ(done("auth:get-state").value("status", ""), "authenticated");
  wait_refresh_idle();
}

}  // namespace
}  // namespace zarvo
