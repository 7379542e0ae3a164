// The official sign-in across starts of `zarvo --headless`: a restart
// restores it without signing in again, with the full texts of the keys this
// device was given (the chat reaches the model with the chosen one), and a
// store an older version left with the session in its settings moves it
// into the sealed "auth-state.json", and a broken "auth-state.json" is moved
// aside, never written over.
#include "official_e2e/official_e2e_fixture.h"

#include <algorithm>
#include <filesystem>

#include "records/credential_protect.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::OfficialProgram;
using testing::reply_value;

TEST_F(OfficialE2e, RestartRestoresTheSignInAndTheDevicesKeys) {
  std::string user_id, key;
  {
    OfficialProgram app(ZARVO_PROGRAM);
    user_id = sign_in(app)["session"]["user"].value("id", "");
    Json created = reply_value(app.invoke("zarvo-auth:api-keys:create", {{"name", "kept"}}));
    key = created["data"].value("apiKey", "");
    ASSERT_FALSE(key.empty()) << created.dump();
    EXPECT_EQ(app.finish(), 0);
  }
  const size_t logins = service_.requests_to("/auth/login/sms").size();
  ASSERT_EQ(logins, 1u);

  OfficialProgram app(ZARVO_PROGRAM);
  Json state = app.auth_state();
  EXPECT_EQ(state.value("status", ""), "authenticated") << state.dump();
  EXPECT_EQ(state["session"]["user"].value("id", ""), user_id);
  // The device still holds the full text of the key it was given (kept
  // sealed in the saved store), so it can choose it again.
  Json chosen = reply_value(app.invoke("zarvo-auth:api-keys:set-current", {{"apiKey", key}}));
  EXPECT_EQ(chosen.value("success", false), true) << chosen.dump();
  std::vector<std::string> bearers = chat_bearers(app, "after-restart");
  ASSERT_FALSE(bearers.empty());
  for (const std::string& bearer : bearers) EXPECT_EQ(bearer, service_.secret_name(key));
  EXPECT_EQ(app.finish(), 0);
  EXPECT_EQ(service_.requests_to("/auth/login/sms").size(), logins);
  EXPECT_TRUE(is_protected_credential(testing::read_file(env_.app_data() / "auth-state.json")));
  expect_no_secret_in_clear();
}

TEST_F(OfficialE2e, OlderStoreWithTheSessionInItsSettingsMigrates) {
  const Json issued = testing::sign_in_directly(service_, kPhone);
  const std::string access = issued.value("access_token", "");
  const std::string key = testing::issue_key_directly(service_, access);
  ASSERT_FALSE(access.empty());
  ASSERT_FALSE(key.empty());
  const Json session = older_session(issued, key);
  write_older_store(session, [&](Json& settings) { settings["api_key"] = key; });
  const size_t logins = service_.requests_to("/auth/login/sms").size();

  {
    OfficialProgram app(ZARVO_PROGRAM);
    Json state = app.auth_state();
    EXPECT_EQ(state.value("status", ""), "authenticated") << state.dump();
    EXPECT_EQ(state["session"]["user"].value("phone", ""), kPhone);
    EXPECT_EQ(app.finish(), 0);
  }
  EXPECT_EQ(service_.requests_to("/auth/login/sms").size(), logins);

  // The sign-in now lives sealed beside the store; the store keeps none of
  // it in clear.
  const fs::path auth_file = env_.app_data() / "auth-state.json";
  EXPECT_TRUE(is_protected_credential(testing::read_file(auth_file)));
  EXPECT_NE(testing::read_sealed_file(auth_file).find(access), std::string::npos);
  expect_no_secret_in_clear();
  Json stored = Json::parse(testing::read_file(env_.app_data() / "zarvo-state.json"), nullptr, false);
  EXPECT_EQ(stored["settings"].value("zarvo_auth_session_json", ""), "");

  // And the next start still finds it.
  OfficialProgram again(ZARVO_PROGRAM);
  EXPECT_EQ(again.auth_state().value("status", ""), "authenticated");
  EXPECT_EQ(again.finish(), 0);
}

TEST_F(OfficialE2e, MalformedSignInFileIsMovedAsideNotOverwritten) {
  const fs::path auth_file = env_.app_data() / "auth-state.json";
  testing::write_file(auth_file, "{\"session\": {\"accessToken\": ");
  {
    OfficialProgram app(ZARVO_PROGRAM);
    EXPECT_EQ(app.auth_state().value("status", ""), "anonymous");
    sign_in(app);
    EXPECT_EQ(app.finish(), 0);
  }
  // The broken text waits beside the file for whoever wants it back; the
  // new sign-in did not write over it.
  std::vector<std::string> aside;
  for (const auto& entry : fs::directory_iterator(env_.app_data()))
    if (entry.path().filename().string().rfind("auth-state.json.corrupt-", 0) == 0)
      aside.push_back(testing::read_file(entry.path()));
  EXPECT_EQ(aside, std::vector<std::string>{"{\"session\": {\"accessToken\": "});
  OfficialProgram again(ZARVO_PROGRAM);
  EXPECT_EQ(again.auth_state().value("status", ""), "authenticated");
  EXPECT_EQ(again.finish(), 0);
}

// A signed-in start refreshes the account's data and then runs the sign-in's
// bootstrap, which refreshes them again: the bootstrap asks nothing until the
// first refresh has had its last answer, so the start's requests (each a curl
// child) go out one at a time.
TEST_F(OfficialE2e, SignedInStartAsksForItsDataOneRequestAtATime) {
  {
    OfficialProgram app(ZARVO_PROGRAM);
    sign_in(app);
    EXPECT_EQ(app.finish(), 0);
  }
  const size_t before = service_.requests().size();
  const size_t pricings = service_.requests_to("/models/pricing").size();
  // The start's refresh holds at its second request.
  service_.stall("/users/me/points");
  OfficialProgram app(ZARVO_PROGRAM);
  ASSERT_TRUE(testing::wait_until([&] { return service_.stalled_count() >= 1; }));
  service_.release("/users/me/points");
  // The pricing refresh follows the bootstrap.
  ASSERT_TRUE(testing::wait_until([&] { return service_.requests_to("/models/pricing").size() > pricings; }));
  std::vector<std::string> paths;
  const std::vector<testing::OfficialRequest> log = service_.requests();
  for (size_t i = before; i < log.size(); ++i) paths.push_back(log[i].path);
  auto first = [&](const std::string& path, size_t from) {
    return std::find(paths.begin() + static_cast<std::ptrdiff_t>(from), paths.end(), path) - paths.begin();
  };
  const auto profile = first("/users/me", 0);
  const auto usage = first("/users/me/ai-usage-logs", 0);
  const auto second_profile = first("/users/me", static_cast<size_t>(profile) + 1);
  ASSERT_LT(usage, static_cast<std::ptrdiff_t>(paths.size())) << Json(paths).dump();
  ASSERT_LT(second_profile, static_cast<std::ptrdiff_t>(paths.size())) << Json(paths).dump();
  EXPECT_GT(second_profile, usage) << Json(paths).dump();
  EXPECT_EQ(app.finish(), 0);
}

}  // namespace
}  // namespace zarvo
