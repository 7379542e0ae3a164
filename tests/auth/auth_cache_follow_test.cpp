// "auth-state.json" follows the session in the live settings when the login
// is renewed against a real local server or given up, so the next start
// restores the current sign-in and never an older one.
#include <gtest/gtest.h>

#include <string>

#include "app_state/settings_keys.h"
#include "auth/auth_cache_file.h"
#include "commands/official/official_refresh.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

std::optional<Json> cached_session(const testing::TempEnv& env) {
  EXPECT_TRUE(wait_for_auth_cache_writes(std::chrono::seconds(10)));
  auto read = read_auth_cache_file(env.app_data() / "zarvo-state.json");
  EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error());
  if (!read.ok()) return std::nullopt;
  return read->session;
}

TEST(AuthCacheFollowsSettings, RenewalAndExpiryRewriteTheFile) {
  testing::TempEnv env;
  testing::FakeProvider service;
  const Json first = {{"accessToken", "at-first-000"}, {"refreshToken", "rt-first-000"}};
  auto state = testing::make_test_app_state(env, Json{{settings_key::kOfficialBaseUrl, service.origin()},
                                                      {settings_key::kAuthSession, first.dump()}});
  service.script({testing::FakeReply::json(
      {{"success", true}, {"data", {{"accessToken", "at-second-00"}, {"refreshToken", "rt-second-00"}}}})});

  Json settings;
  ASSERT_TRUE(refresh_official_session(*state, settings, true, "test", std::nullopt).ok());
  auto renewed = cached_session(env);
  ASSERT_TRUE(renewed);
  EXPECT_EQ((*renewed)["accessToken"], "at-second-00");
  EXPECT_EQ((*renewed)["refreshToken"], "rt-second-00");
  EXPECT_EQ(testing::read_file(env.app_data() / "auth-state.json").find("rt-second-00"), std::string::npos);

  handle_official_login_expired(*state);
  EXPECT_EQ(cached_session(env), std::nullopt);
}

}  // namespace
}  // namespace zarvo
