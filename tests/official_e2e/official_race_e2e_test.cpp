// Official account flows that overlap inside one `zarvo --headless`, held
// apart by stalls of the fake service: a sign-in that overlaps a sign-out is
// stored when it is the later one, and a key created while a data refresh is
// in flight stays the key in use after that refresh commits.
#include "official_e2e/official_e2e_fixture.h"

namespace zarvo {
namespace {

using testing::OfficialProgram;
using testing::reply_value;

TEST_F(OfficialE2e, SignInOverlappingSignOutStoresTheLaterOne) {
  {
    OfficialProgram app(ZARVO_PROGRAM);
    ASSERT_EQ(reply_value(app.invoke("zarvo-auth:send-sms-code", {{"phone", kPhone}})).value("success", false), true);
    // The sign-in waits on its key while the sign-out runs whole.
    service_.stall("/users/me/api-keys/ensure-default");
    const int login = app.send("zarvo-auth:login-sms", {{"phone", kPhone}, {"code", service_.sms_code(kPhone)}});
    ASSERT_TRUE(testing::wait_until([&] { return service_.stalled_count() == 1; }));
    EXPECT_EQ(reply_value(app.invoke("zarvo-auth:logout")).value("success", false), true);
    service_.release("/users/me/api-keys/ensure-default");

    Json signed_in = app.reply(login);
    EXPECT_EQ(reply_value(signed_in).value("success", false), true) << signed_in.dump();
    Json state = app.auth_state();
    EXPECT_EQ(state.value("status", ""), "authenticated") << state.dump();
    EXPECT_EQ(app.finish(), 0);
  }
  // What was written last is the sign-in, also in "auth-state.json".
  OfficialProgram again(ZARVO_PROGRAM);
  EXPECT_EQ(again.auth_state().value("status", ""), "authenticated");
  EXPECT_EQ(again.finish(), 0);
}

TEST_F(OfficialE2e, KeyCreatedDuringADataRefreshStaysCurrent) {
  // The data refresh that the sign-in starts holds its copy of the settings
  // until its last request, the usage records, is answered.
  service_.stall("/users/me/ai-usage-logs");
  OfficialProgram app(ZARVO_PROGRAM);
  Json login = app.sign_in(service_, kPhone);
  ASSERT_EQ(reply_value(login).value("success", false), true) << login.dump();
  ASSERT_TRUE(testing::wait_until([&] { return service_.stalled_count() == 1; }));

  Json created = reply_value(app.invoke("zarvo-auth:api-keys:create", {{"name", "mid refresh"}}));
  ASSERT_EQ(created.value("success", false), true) << created.dump();
  const std::string key_name = service_.secret_name(created["data"].value("apiKey", ""));
  service_.release("/users/me/ai-usage-logs");
  app.wait_for_update("official-background-refresh");

  Json session = reply_value(app.invoke("zarvo-auth:get-session-cached"))["session"];
  EXPECT_EQ(service_.secret_name(session.value("apiKey", "")), key_name);
  std::vector<std::string> bearers = chat_bearers(app, "after-refresh");
  ASSERT_FALSE(bearers.empty());
  for (const std::string& bearer : bearers) EXPECT_EQ(bearer, key_name);
  EXPECT_EQ(app.finish(), 0);
}

}  // namespace
}  // namespace zarvo
