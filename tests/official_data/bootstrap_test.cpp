// The bootstrap and the pricing refresh against the fake service: signed out
// the session caches are cleared; signed in the data are refreshed; a
// refresh that fails answers cached data marked stale, or none when the
// sign-in can no longer be renewed; the pricing table is cached whole.
#include "auth/auth_runtime.h"
#include "commands/official/official_background_jobs.h"
#include "official_data_fixture.h"
#include "official_support/account_caches.h"

namespace zarvo::testing {
namespace {

using Bootstrap = OfficialDataTest;

TEST_F(Bootstrap, WithoutATokenTheSessionCachesAreCleared) {
  Json settings = signed_out_settings();
  put_json_value_text(settings, settings_key::kAuthPoints, Json{{"points", 3}});
  put_json_list_text(settings, settings_key::kOfficialModels, {Json{{"id", "old-model"}}});
  put_json_list_text(settings, settings_key::kAuthCallRecords, {Json{{"id", "old-record"}}});
  start(settings);

  Result<Json> answer = bootstrap_official_auth(*state, "manual");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, Json({{"success", true}, {"loggedIn", false}, {"session", nullptr}, {"reason", "manual"}}));
  const Json after = stored();
  EXPECT_EQ(after[settings_key::kAuthPoints], "");
  EXPECT_EQ(after[settings_key::kAuthCallRecords], "[]");
  // The commit may put the service's recommended models back; the account's own list is gone.
  for (const Json& model : read_cached_official_models(after)) EXPECT_NE(model.value("id", ""), "old-model");
  for (const auto& request : service.requests()) EXPECT_EQ(request.bearer, "none") << request.path;
}

TEST_F(Bootstrap, WithNothingOfASignInNothingIsCommitted) {
  // Model settings another start-up step may be writing meanwhile are left alone.
  Json settings = signed_out_settings();
  settings[settings_key::kDefaultAiSourceId] = "zarvo_official_auto";
  settings[settings_key::kApiKey] = "sk-custom-provider-key";
  settings[settings_key::kModelName] = "custom-model";
  put_json_list_text(settings, settings_key::kAuthApiKeys, {Json{{"id", "k"}, {"name", "listed before"}}});
  start(settings);
  const Json before = stored();
  Result<Json> answer = bootstrap_official_auth(*state, "app-setup");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, Json({{"success", true}, {"loggedIn", false}, {"session", nullptr}, {"reason", "app-setup"}}));
  EXPECT_EQ(stored(), before);
  EXPECT_TRUE(sink->named("settings:updated").empty());
}

TEST_F(Bootstrap, SignedInTheDataAreRefreshed) {
  start(signed_in_settings());
  Result<Json> answer = bootstrap_official_auth(*state, "get-session");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ((*answer)["success"], true);
  EXPECT_EQ((*answer)["loggedIn"], true);
  EXPECT_EQ((*answer)["reason"], "get-session");
  EXPECT_TRUE((*answer)["session"].is_object());
  EXPECT_EQ((*answer)["data"]["stale"], false);
  EXPECT_EQ((*answer)["data"]["models"].size(), 3u);
  EXPECT_FALSE((*answer)["data"].contains("error"));
  EXPECT_TRUE((*answer)["authState"].is_object());
  EXPECT_EQ(service.requests_to("/users/me/points").size(), 1u);
}

TEST_F(Bootstrap, AFailedRefreshAnswersTheCachedDataMarkedStale) {
  auto gone = std::make_unique<FakeOfficial>();
  // A session due for renewal at a service that went away: the renewal fails.
  Json settings = refresh_token_only(signed_in_settings());
  put_json_value_text(settings, settings_key::kAuthPoints, Json{{"points", 9}});
  settings[settings_key::kOfficialBaseUrl] = gone->base_url();
  gone.reset();
  start(settings);

  Result<Json> answer = bootstrap_official_auth(*state, "manual");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ((*answer)["loggedIn"], true);
  const Json& data = (*answer)["data"];
  EXPECT_EQ(data["stale"], true);
  EXPECT_TRUE(data["error"].is_string() && !data["error"].get<std::string>().empty());
  EXPECT_EQ(data["points"]["points"], 9);
  EXPECT_NE((*answer)["authState"]["lastError"], nullptr);
}

TEST_F(Bootstrap, ARevokedRefreshAnswersSignedOutWithoutData) {
  start(refresh_token_only(signed_in_settings()));
  service.revoke_refresh_tokens();

  Result<Json> answer = bootstrap_official_auth(*state, "manual");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ((*answer)["loggedIn"], false);
  EXPECT_EQ((*answer)["session"], nullptr);
  const Json& data = (*answer)["data"];
  EXPECT_EQ(data["user"], nullptr);
  EXPECT_EQ(data["points"], nullptr);
  EXPECT_EQ(data["models"], Json::array());
  EXPECT_EQ(data["records"], Json::array());
  EXPECT_EQ(data["stale"], true);
  // The revoked token the service echoed never reaches the answer.
  EXPECT_EQ(answer->dump().find(service.secret("refresh#1")), std::string::npos);
}

TEST_F(Bootstrap, ThePricingTableIsCachedWholeAndAnnounced) {
  start(signed_out_settings());
  Result<Json> pricing = refresh_official_pricing(*state);
  ASSERT_TRUE(pricing.ok()) << pricing.error();
  EXPECT_FALSE((*pricing)["groups"].empty());
  EXPECT_FALSE(pricing->contains("success"));
  EXPECT_EQ(read_cached_pricing(stored()), *pricing);
  EXPECT_EQ(service.requests_to("/models/pricing")[0].bearer, "none");
  auto announced = sink->named("zarvo-auth:data-updated");
  ASSERT_FALSE(announced.empty());
  EXPECT_EQ(announced.back().payload(), Json({{"pricing", *pricing}}));
}

TEST_F(Bootstrap, APricingTableWithoutGroupsIsRefusedAndNotCached) {
  const Json odd_tables[] = {Json{{"success", true}, {"data", {{"groups", Json::array()}}}},
                             Json{{"success", true}, {"data", {{"currency", "points"}}}}, Json{{"groups", "chat"}},
                             Json::array()};
  for (const Json& table : odd_tables) {
    CannedService odd({{"/models/pricing", table}});
    Json settings{{settings_key::kOfficialBaseUrl, odd.base_url()},
                  {settings_key::kOfficialPricing, "{\"groups\":[1]}"}};
    start(settings);
    Result<Json> pricing = refresh_official_pricing(*state);
    ASSERT_FALSE(pricing.ok()) << table.dump();
    EXPECT_EQ(pricing.error(), "官方价格表接口返回了无法识别的数据结构");
    EXPECT_EQ(stored()[settings_key::kOfficialPricing], "{\"groups\":[1]}");
  }
}

TEST_F(Bootstrap, TheStartUpTasksReportOnlyRealFailures) {
  auto gone = std::make_unique<FakeOfficial>();
  Json settings{{settings_key::kOfficialBaseUrl, gone->base_url()}};
  gone.reset();
  start(settings);
  ::testing::internal::CaptureStderr();
  official_auth_bootstrap_task(*state);
  official_pricing_startup_task(*state);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // Signed out, the bootstrap has nothing to report; the pricing says why it failed.
  EXPECT_TRUE(printed.rfind("[Zarvo official pricing] ", 0) == 0 ||
              printed.find("\n[Zarvo official pricing] ") != std::string::npos)
      << printed;
  EXPECT_EQ(printed.find("official auth bootstrap"), std::string::npos);
}

}  // namespace
}  // namespace zarvo::testing
