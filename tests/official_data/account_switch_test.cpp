// A sign-in that replaces another account's session: the new account never
// takes over the key the last account was using.
#include "commands/dispatch.h"
#include "commands/official/api_keys/api_keys_channel.h"
#include "official_data_fixture.h"

namespace zarvo::testing {
namespace {

using AccountSwitch = OfficialDataTest;

TEST_F(AccountSwitch, ANewAccountsSignInTakesNoKeyOfTheLastAccount) {
  start(signed_in_settings("13800000031"));
  Result<Json> created = official_api_keys_create(*state, Json{{"name", "first account"}}, std::nullopt);
  ASSERT_TRUE(created.ok()) << created.error();
  const std::string first_key = (*created)["data"]["apiKey"];

  const std::string phone = "13800000032";
  ASSERT_TRUE(dispatch_ipc_channel(*state, "zarvo-auth:send-sms-code", Json{{"phone", phone}}).ok());
  Result<Json> signed_in =
      dispatch_ipc_channel(*state, "zarvo-auth:login-sms", Json{{"phone", phone}, {"code", service.sms_code(phone)}});
  ASSERT_TRUE(signed_in.ok()) << signed_in.error();
  ASSERT_EQ((*signed_in)["success"], true) << signed_in->dump();
  EXPECT_TRUE(wait_until([&] { return !state->official_refresh_running.load(); }));

  const Json settings = stored();
  std::optional<std::string> key = official_session_api_key(settings);
  ASSERT_TRUE(key);
  EXPECT_NE(*key, first_key);
  EXPECT_NE(settings.value(settings_key::kApiKey, ""), first_key);
}

}  // namespace
}  // namespace zarvo::testing
