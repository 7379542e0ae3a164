// The account view in the real window under Xvfb, against the fake official
// service: the chat's notice of the missing sign-in (gone while signed in)
// and its links to the view, the address typed (a LAN http address refused
// in the window's words), an SMS code asked for, a wrong code refused with
// the service's reason, and the
// sign-in with the code the phone received, after which the view shows the
// service's user name, points and models; a key created there is shown once;
// the sign-out brings the form back.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "ai_model_manager/official_ai_source.h"
#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "support/fake_official.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr char kPhone[] = "13800138000";

TEST(AccountWindow, SignsInByTypingAndShowsTheUsersNameAndPoints) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeOfficial service;
  service.set_points(4321);
  // A store signed out, whose address is the fake service and whose default
  // model source is the official one.
  AppStore store = initial_app_store();
  store.settings["zarvo_official_base_url"] = service.base_url();
  build_official_ai_source(store.settings, {}, true);
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
  const fs::path inbox = env.home() / ".zarvo" / "spaces" / "default" / "inbox" / "sms.txt";

  std::future<testing::WindowRun> running = std::async(std::launch::async, [&env] {
    return testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=account");
  });
  testing::deliver_sms_code(service, kPhone, inbox, running);
  testing::WindowRun run = running.get();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the account view is not checked";

  // Signed out with the official model as default, the chat says the sign-in
  // is missing; that notice and an error that names the missing sign-in both
  // link the chat to the account view.
  Json& chat = result["chat"];
  ASSERT_TRUE(chat["notice"].is_string()) << line;
  EXPECT_EQ(chat["notice"].get<std::string>().rfind("使用官方模型前请先登录官方账号", 0), 0u) << line;
  EXPECT_EQ(chat["noticeLink"], "前往“账号”登录官方账号") << line;
  EXPECT_EQ(chat["link"], "前往“账号”登录官方账号") << line;
  EXPECT_EQ(chat["hash"], "#account") << line;
  EXPECT_EQ(chat["accountShown"], true) << line;
  EXPECT_EQ(chat["noticeHash"], "#account") << line;
  EXPECT_EQ(chat["noticeAccountShown"], true) << line;

  Json& account = result["account"];
  EXPECT_EQ(account["before"], "状态：未登录") << line;
  EXPECT_EQ(account["storedAddress"], service.base_url()) << line;
  // The LAN address is refused, shown as an error, and never stored.
  EXPECT_EQ(account["refusal"]["text"], "官方服务地址只接受 https:// 地址，或本机的 http://127.0.0.1 地址，未保存")
      << line;
  EXPECT_EQ(account["refusal"]["error"], true) << line;
  // The refused address does not stay in the field as if it were in use.
  EXPECT_EQ(account["refusal"]["field"], service.base_url()) << line;
  EXPECT_EQ(account["saved"], "服务地址已保存") << line;
  EXPECT_EQ(account["smsNotice"], "验证码已发送") << line;
  // The wrong code is refused in the service's words, and the refusal is
  // gone once the person left the view and came back.
  EXPECT_EQ(account["wrongCode"], "验证码错误或已过期") << line;
  EXPECT_EQ(account["wrongCodeAfterReturn"], nullptr) << line;
  EXPECT_EQ(account["codeReceived"], true) << line;
  // Signed in: the service's name and points, its models, and the realm
  // choice closed until sign-out.
  EXPECT_EQ(account["after"], "状态：已登录") << line;
  EXPECT_EQ(account["name"], "测试用户1") << line;
  EXPECT_EQ(account["points"], "4321") << line;
  EXPECT_EQ(account["signInFormGone"], true) << line;
  EXPECT_EQ(account["realmDisabled"], true) << line;
  EXPECT_FALSE(account["models"].empty()) << line;
  EXPECT_EQ(account["notices"], Json::array()) << line;
  EXPECT_TRUE(account["refreshNotice"] == "正在刷新账号数据…" || account["refreshNotice"] == "账号数据正在刷新中")
      << line;
  // The key made at sign-in is listed; the created one is shown once, in
  // full, is the service's own key, and becomes the current one.
  EXPECT_EQ(account["keysBefore"], 1) << line;
  EXPECT_EQ(account["keysAfter"], 2) << line;
  ASSERT_TRUE(account["fullKey"].is_string()) << line;
  EXPECT_EQ(service.secret_name(account["fullKey"].get<std::string>()).rfind("apiKey#", 0), 0u) << line;
  EXPECT_EQ(account["listShowsFullKey"], false) << line;
  EXPECT_EQ(account["currentKey"], Json::array({"窗口 Key"})) << line;
  EXPECT_EQ(account["fullKeyGone"], true) << line;
  // Signed out: the form is back and the realm can be chosen again.
  EXPECT_EQ(account["signedOut"], "状态：未登录") << line;
  EXPECT_EQ(account["formBack"], true) << line;
  EXPECT_EQ(account["realmOpen"], true) << line;
  // The chat's notice follows the sign-in: gone while signed in, back after.
  EXPECT_EQ(chat["noticeSignedIn"], false) << line;
  EXPECT_EQ(chat["noticeSignedOut"], true) << line;

  AppStore saved = load_app_store(env.app_data() / "zarvo-state.json");
  EXPECT_EQ(saved.settings.value("zarvo_official_base_url", ""), service.base_url());
  EXPECT_EQ(service.requests_to("/auth/send-sms-code").size(), 1u);
  // The wrong code and the right one.
  EXPECT_EQ(service.requests_to("/auth/login/sms").size(), 2u);
}

// A new service address ends the old service's session: 保存地址 signs the
// view out with a notice that says why, the session is gone from the store,
// and the new service never sees the old one's tokens.
TEST(AccountWindow, ANewServiceAddressEndsTheOldServicesSession) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeOfficial service;
  testing::FakeOfficial second;
  AppStore store = initial_app_store();
  store.settings["zarvo_official_base_url"] = service.base_url();
  build_official_ai_source(store.settings, {}, true);
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
  const fs::path workspace = env.home() / ".zarvo" / "spaces" / "default";
  testing::write_file(workspace / "service-b.txt", second.base_url());

  std::future<testing::WindowRun> running = std::async(std::launch::async, [&env] {
    return testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=account-service");
  });
  testing::deliver_sms_code(service, kPhone, workspace / "inbox" / "sms.txt", running);
  testing::WindowRun run = running.get();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the account view is not checked";
  EXPECT_EQ(result["secondRead"], true) << line;
  EXPECT_EQ(result["statusBefore"], "状态：已登录") << line;
  EXPECT_EQ(result["notice"], "服务地址已保存。原地址的账号已退出，请在新地址重新登录") << line;
  EXPECT_EQ(result["status"], "状态：未登录") << line;
  EXPECT_EQ(result["refreshOffered"], false) << line;
  EXPECT_EQ(result["signOutOffered"], false) << line;
  EXPECT_EQ(result["nameShown"], false) << line;
  EXPECT_EQ(result["addressKept"], second.base_url()) << line;

  AppStore saved = load_app_store(env.app_data() / "zarvo-state.json");
  EXPECT_EQ(saved.settings.value("zarvo_official_base_url", ""), second.base_url());
  EXPECT_EQ(saved.settings.value("zarvo_auth_session_json", ""), "");
  // Nothing the first service issued went to the second.
  for (const testing::OfficialRequest& request : second.requests())
    EXPECT_EQ(request.bearer, "none") << request.method << " " << request.path;
}

}  // namespace
}  // namespace zarvo
