// Signing in to the official service from outside, through `zarvo --headless`
// against the fake service: an address that is not safe is refused before
// anything is sent, a changed address gets none of the session's secrets, the
// SMS code and a wrong code, the signed-in state without secrets, the model
// list, a created key as the chat's bearer, and a sign-out that leaves no copy
// of the sign-in behind.
#include <fcntl.h>
#include <stdio.h>

#include "official_e2e/official_e2e_fixture.h"

#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "records/credential_protect.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::OfficialProgram;
using testing::reply_value;

constexpr char kUnsafeAddress[] = "官方服务地址不安全，已拒绝发送登录凭据";

// Every proxy variable pointed at the fake while it lives, so that a request
// the program should have refused lands in the fake's log instead of leaving
// the machine.
class ProxyTrap {
 public:
  explicit ProxyTrap(const std::string& proxy) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      set(name, proxy.c_str());
    for (const char* name : {"no_proxy", "NO_PROXY"}) set(name, nullptr);
  }
  ~ProxyTrap() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(OfficialE2e, UnsafeAddressesAreRefusedBeforeAnythingIsSent) {
  // A LAN address in plain http, and "localhost" even where it reaches the
  // fake: neither gets the phone number or a code.
  ProxyTrap trap(service_.base_url());
  for (const std::string& address :
       {std::string("http://192.168.1.10"),
        "http://localhost:" + service_.base_url().substr(service_.base_url().rfind(':') + 1)}) {
    SCOPED_TRACE(address);
    testing::TempEnv env;
    testing::write_official_home(env, address);
    OfficialProgram app(ZARVO_PROGRAM);
    Json code = app.invoke("zarvo-auth:send-sms-code", {{"phone", kPhone}});
    EXPECT_NE(code.dump().find(kUnsafeAddress), std::string::npos) << code.dump();
    Json login = app.invoke("zarvo-auth:login-sms", {{"phone", kPhone}, {"code", "123456"}});
    EXPECT_NE(login.dump().find(kUnsafeAddress), std::string::npos) << login.dump();
    EXPECT_EQ(app.auth_state().value("status", ""), "anonymous");
    EXPECT_EQ(app.finish(), 0);
  }
  // Public catalogue requests carry nothing of the user's; sign-in requests
  // and anything with a credential never went out.
  for (const auto& request : service_.requests()) {
    EXPECT_EQ(request.path.find("/auth/"), std::string::npos) << request.method << " " << request.path;
    EXPECT_EQ(request.bearer, "none") << request.method << " " << request.path;
  }
}

TEST_F(OfficialE2e, ChangedAddressGetsNoneOfTheSessionsSecrets) {
  OfficialProgram app(ZARVO_PROGRAM);
  sign_in(app);
  // The address saved again as it was (a trailing slash more) keeps the
  // session: it names the same service.
  Json same = app.invoke("db:save-settings", {{"zarvo_official_base_url", service_.base_url() + "/"}});
  ASSERT_EQ(same.value("ok", false), true) << same.dump();
  EXPECT_FALSE(reply_value(same).contains("officialSignedOut")) << same.dump();
  EXPECT_EQ(app.auth_state().value("status", ""), "authenticated");
  // Another service on this machine: an address that is safe in itself.
  testing::FakeOfficial other;
  Json saved = app.invoke("db:save-settings", {{"zarvo_official_base_url", other.base_url()}});
  ASSERT_EQ(saved.value("ok", false), true) << saved.dump();
  // A change of address means signing in again: the save ends the session,
  // and says so.
  EXPECT_EQ(reply_value(saved).value("officialSignedOut", false), true) << saved.dump();
  EXPECT_EQ(app.auth_state().value("status", ""), "anonymous");
  Json points = reply_value(app.invoke("zarvo-auth:points"));
  EXPECT_EQ(points.value("error", ""), "官方账号未登录") << points.dump();
  app.invoke("official:account:summary");
  app.invoke("zarvo-auth:api-keys:list");
  app.send("chat:send-message", {{"sessionId", "moved"}, {"message", "你好"}}, "ipc_send");
  app.wait_for([](const Json& line) {
    return line.value("event", "") == "runtime:event" && line["payload"].value("sessionId", "") == "moved" &&
           line["payload"]["payload"].value("checkpointType", "").rfind("chat.", 0) == 0;
  });
  EXPECT_EQ(app.finish(), 0);
  // The secrets of the session stay with the service that issued them.
  for (const auto& request : other.requests()) {
    EXPECT_EQ(request.bearer, "none") << request.method << " " << request.path;
    for (const std::string& secret : service_.issued_secrets())
      EXPECT_EQ(request.body.find(secret), std::string::npos) << request.path << " " << service_.secret_name(secret);
  }
}

// A save of a new address and a new workspace folder that cannot write the
// folder it leaves is refused whole: the session stays signed in, in the
// store and in the runtime alike.
TEST_F(OfficialE2e, ARefusedSaveOfANewAddressKeepsTheSession) {
  const fs::path advisors = env_.home() / ".zarvo" / "spaces" / "default" / "advisors";
  testing::write_file(advisors / "a1" / "config.json", "{}");
  OfficialProgram app(ZARVO_PROGRAM);
  sign_in(app);
  ASSERT_NE(app.invoke("advisors:list").dump().find("a1"), std::string::npos);
  // The member cannot be written into the folder left: a file takes the
  // folder's place in one step (the app's own background work, the index
  // runs, may make a member's folder there meanwhile).
  const fs::path file = advisors.string() + ".file";
  testing::write_file(file, "not a folder");
  ASSERT_EQ(::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, advisors.c_str(), RENAME_EXCHANGE), 0)
      << std::strerror(errno);
  std::error_code ignored;
  fs::remove_all(file, ignored);
  testing::FakeOfficial other;
  Json saved = app.invoke("db:save-settings", {{"zarvo_official_base_url", other.base_url()},
                                               {"workspace_dir", (env_.root() / "elsewhere").string()}});
  EXPECT_NE(saved.value("ok", true) && reply_value(saved).value("success", true), true) << saved.dump();
  EXPECT_EQ(app.auth_state().value("status", ""), "authenticated");
  Json points = reply_value(app.invoke("zarvo-auth:points"));
  EXPECT_TRUE(points.value("error", Json()).is_null()) << points.dump();
  EXPECT_EQ(app.finish(), 0);
}

TEST_F(OfficialE2e, SmsCodeWrongCodeAndSignIn) {
  OfficialProgram app(ZARVO_PROGRAM);
  // Input the service never sees.
  EXPECT_EQ(reply_value(app.invoke("zarvo-auth:send-sms-code", {{"phone", "   "}})),
            (Json{{"success", false}, {"error", "请输入手机号"}}));
  for (const Json& payload : {Json{{"phone", 13800000000LL}, {"code", "123456"}}, Json{{"phone", kPhone}},
                              Json{{"phone", kPhone}, {"code", " "}}}) {
    EXPECT_EQ(reply_value(app.invoke("zarvo-auth:login-sms", payload)),
              (Json{{"success", false}, {"error", "请输入手机号和验证码"}}))
        << payload.dump();
  }
  EXPECT_TRUE(service_.requests_to("/auth/login/sms").empty());

  EXPECT_EQ(reply_value(app.invoke("zarvo-auth:send-sms-code", {{"phone", kPhone}})), (Json{{"success", true}}));
  ASSERT_EQ(service_.requests_to("/auth/send-sms-code").size(), 1u);
  EXPECT_EQ(service_.requests_to("/auth/send-sms-code")[0].json(), (Json{{"phone", kPhone}}));
  EXPECT_EQ(service_.requests_to("/auth/send-sms-code")[0].bearer, "none");

  // A wrong code: the service refuses, the person is told the service's
  // reason, and nothing is stored.
  Json wrong = app.invoke("auth:login-sms", {{"phone", kPhone}, {"code", "000000"}});
  EXPECT_EQ(wrong.value("ok", true), false) << wrong.dump();
  EXPECT_EQ(wrong.value("error", ""), "验证码错误或已过期") << wrong.dump();
  EXPECT_EQ(app.auth_state().value("status", ""), "anonymous");
  EXPECT_EQ(reply_value(app.invoke("zarvo-auth:get-session-cached"))["session"], nullptr);

  // The right code, through the older channel name, with an invite code.
  Json login =
      app.invoke("auth:login-sms", {{"phone", kPhone}, {"code", service_.sms_code(kPhone)}, {"inviteCode", " INV1 "}});
  Json value = reply_value(login);
  EXPECT_EQ(value.value("success", false), true) << login.dump();
  EXPECT_EQ(value.value("routeSynced", false), true);
  EXPECT_EQ(value["session"]["user"].value("phone", ""), kPhone);
  auto logins = service_.requests_to("/auth/login/sms");
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[0].json(), (Json{{"phone", kPhone}, {"code", "000000"}, {"invite_code", nullptr}}));
  EXPECT_EQ(logins[1].json()["invite_code"], "INV1");
  EXPECT_EQ(logins[1].bearer, "none");
  app.wait_for_update("official-background-refresh");

  Json state = app.auth_state();
  EXPECT_EQ(state.value("status", ""), "authenticated") << state.dump();
  EXPECT_EQ(state.value("loggedIn", false), true);
  ASSERT_TRUE(state["session"].is_object()) << state.dump();
  EXPECT_EQ(state["session"]["user"].value("phone", ""), kPhone);
  for (const char* member : {"accessToken", "access_token", "refreshToken", "refresh_token", "apiKey", "api_key"})
    EXPECT_FALSE(state["session"].contains(member)) << member;
  const std::string shown = state.dump();
  for (const std::string& secret : service_.issued_secrets())
    EXPECT_EQ(shown.find(secret), std::string::npos) << service_.secret_name(secret);
  // The state events that the front end follows carry no secret either.
  for (const char* event : {"auth:state-changed", "auth:data-changed"}) {
    EXPECT_FALSE(app.events(event).empty()) << event;
    for (const Json& payload : app.events(event))
      for (const std::string& secret : service_.issued_secrets())
        EXPECT_EQ(payload.dump().find(secret), std::string::npos) << event << " " << service_.secret_name(secret);
  }
  EXPECT_EQ(app.finish(), 0);
  expect_no_secret_in_clear();
}

TEST_F(OfficialE2e, SignInAnsweredWithoutTokensStoresNothing) {
  service_.answer_without_tokens(true);
  OfficialProgram app(ZARVO_PROGRAM);
  Json login = app.sign_in(service_, kPhone);
  EXPECT_NE(login.dump().find("登录结果缺少 access_token"), std::string::npos) << login.dump();
  EXPECT_EQ(app.auth_state().value("status", ""), "anonymous");
  EXPECT_EQ(reply_value(app.invoke("zarvo-auth:get-session-cached"))["session"], nullptr);
  EXPECT_TRUE(service_.requests_to("/users/me/api-keys/ensure-default").empty());
  EXPECT_EQ(app.finish(), 0);
}

TEST_F(OfficialE2e, ModelsAreListedAndACreatedKeyIsTheChatsBearer) {
  OfficialProgram app(ZARVO_PROGRAM);
  sign_in(app);

  Json models = reply_value(app.invoke("official:models:list"));
  EXPECT_EQ(models.value("success", false), true) << models.dump();
  std::vector<std::string> ids;
  for (const Json& model : models.value("models", Json::array())) ids.push_back(model.value("id", ""));
  EXPECT_EQ(ids, (std::vector<std::string>{"zarvo-chat", "zarvo-reasoner", "zarvo-embedding"}));

  Json created = reply_value(app.invoke("zarvo-auth:api-keys:create", {{"name", "e2e laptop"}}));
  EXPECT_EQ(created.value("success", false), true) << created.dump();
  const std::string key = created["data"].value("apiKey", "");
  const std::string key_name = service_.secret_name(key);
  EXPECT_EQ(key_name.rfind("apiKey#", 0), 0u) << created.dump();
  EXPECT_EQ(created["data"].value("name", ""), "e2e laptop");
  EXPECT_EQ(created["data"].value("isCurrent", false), true);
  ASSERT_EQ(service_.requests_to("/users/me/api-keys").size(), 1u);
  EXPECT_EQ(service_.requests_to("/users/me/api-keys")[0].bearer, "access#1");

  // The list keeps the full text of the key this device was given.
  Json listed = reply_value(app.invoke("zarvo-auth:api-keys:list"));
  bool kept = false;
  for (const Json& record : listed.value("keys", Json::array())) kept = kept || record.value("apiKey", "") == key;
  EXPECT_TRUE(kept) << listed.dump();

  std::vector<std::string> bearers = chat_bearers(app, "official-chat");
  ASSERT_FALSE(bearers.empty());
  for (const std::string& bearer : bearers) EXPECT_EQ(bearer, key_name);
  EXPECT_EQ(app.finish(), 0);
  expect_no_secret_in_clear();
}

TEST_F(OfficialE2e, SignOutClearsEveryCopy) {
  {
    OfficialProgram app(ZARVO_PROGRAM);
    sign_in(app);
    Json created = reply_value(app.invoke("zarvo-auth:api-keys:create", {{"name", "to forget"}}));
    ASSERT_EQ(created.value("success", false), true) << created.dump();

    Json out = reply_value(app.invoke("zarvo-auth:logout"));
    EXPECT_EQ(out.value("success", false), true) << out.dump();
    EXPECT_EQ(out["routing"], (Json{{"cleared", true}}));
    Json state = app.auth_state();
    EXPECT_EQ(state.value("status", ""), "anonymous") << state.dump();
    EXPECT_EQ(state.value("loggedIn", true), false);
    EXPECT_EQ(reply_value(app.invoke("zarvo-auth:get-session-cached"))["session"], nullptr);
    // A chat now fails, and no key of the signed-out account goes with it.
    Json chat = send_chat(app, "after-sign-out");
    EXPECT_EQ(chat["payload"]["payload"].value("checkpointType", ""), "chat.error") << chat.dump();
    for (const auto& request : service_.requests_to("/chat/completions")) EXPECT_EQ(request.bearer, "none");
    EXPECT_EQ(app.finish(), 0);
  }

  // Not in clear, and not sealed either: the store, "auth-state.json",
  // "model-config.json" and the key cache hold no session and no key.
  EXPECT_EQ(testing::files_holding_secrets(env_.root(), service_, true), std::vector<std::string>{});
  const fs::path auth_file = env_.app_data() / "auth-state.json";
  if (fs::exists(auth_file)) {
    Json cache = Json::parse(restore_credential(testing::read_file(auth_file)), nullptr, false);
    ASSERT_TRUE(cache.is_object()) << "auth-state.json does not open";
    EXPECT_TRUE(cache.value("session", Json()).is_null()) << cache.dump();
  }
  Json stored = Json::parse(testing::read_file(env_.app_data() / "zarvo-state.json"), nullptr, false);
  const Json settings = stored.value("settings", Json::object());
  EXPECT_EQ(settings.value("zarvo_auth_session_json", ""), "");
  Json cached_keys = Json::parse(settings.value("zarvo_auth_api_keys_json", "[]"), nullptr, false);
  for (const Json& record : cached_keys) {
    EXPECT_FALSE(record.contains("apiKey")) << record.dump();
    EXPECT_FALSE(record.contains("isCurrent")) << record.dump();
  }

  // The next start finds nobody signed in.
  OfficialProgram again(ZARVO_PROGRAM);
  EXPECT_EQ(again.auth_state().value("status", ""), "anonymous");
  EXPECT_EQ(reply_value(again.invoke("zarvo-auth:get-session-cached"))["session"], nullptr);
  EXPECT_EQ(again.finish(), 0);
}

}  // namespace
}  // namespace zarvo
