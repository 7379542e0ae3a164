// The account view's billing and WeChat parts and the manuscripts editor's
// WeChat draft in the real window under Xvfb, against the fake official
// service and the fake WeChat platform: a product bought (its payment form
// handed to the desktop's opener, here a recording one) and its status
// followed to paid, a WeChat Pay code shown, the notifications marked read;
// a WeChat QR sign-in scanned and confirmed; an account bound and a draft
// published from the editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "ai_model_manager/official_ai_source.h"
#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "support/fake_official.h"
#include "support/fake_wechat.h"
#include "support/official_home.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr char kPhone[] = "13800138000";

fs::path workspace_of(const testing::TempEnv& env) { return env.home() / ".zarvo" / "spaces" / "default"; }

void write_signed_out_store(const testing::TempEnv& env, const testing::FakeOfficial& service) {
  AppStore store = initial_app_store();
  store.settings["zarvo_official_base_url"] = service.base_url();
  build_official_ai_source(store.settings, {}, true);
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
}

// The desktop's default opener of pages and links is a script that notes
// what it was given in "opened.txt".
fs::path install_recording_opener(const testing::TempEnv& env) {
  const fs::path log = env.root() / "opened.txt";
  const fs::path script = env.root() / "record-open.sh";
  testing::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.string() + "'\n");
  fs::permissions(script, fs::perms::owner_all);
  testing::write_file(env.home() / ".local" / "share" / "applications" / "zarvo-test-opener.desktop",
                      "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" + script.string() +
                          " %u\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n");
  testing::write_file(
      env.config_home() / "mimeapps.list",
      "[Default Applications]\ntext/html=zarvo-test-opener.desktop\n"
      "x-scheme-handler/http=zarvo-test-opener.desktop\nx-scheme-handler/https=zarvo-test-opener.desktop\n");
  return log;
}

// The billing check, signed in by the code the service sent; the person
// pays the first order (in the browser, or by its link): the service learns
// of it after a while.
testing::WindowRun run_billing_check(const testing::TempEnv& env, testing::FakeOfficial& service) {
  std::future<testing::WindowRun> running = std::async(std::launch::async, [&env] {
    return testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=billing", 120);
  });
  testing::deliver_sms_code(service, kPhone, workspace_of(env) / "inbox" / "sms.txt", running);
  while (running.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    if (service.order_numbers().empty()) continue;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    service.pay_order(service.order_numbers()[0]);
    break;
  }
  return running.get();
}

bool asked_for_an_order(const testing::FakeOfficial& service) {
  for (const testing::OfficialRequest& request : service.requests())
    if (request.method == "POST" && request.path.find("order") != std::string::npos) return true;
  return false;
}

// A service that gives no notifications (404), lists no products and has no
// route that creates orders: 通知 says so in words with the answer behind
// 详情, 充值 offers the app's own reference list marked as such, and 购买 of
// one is refused in words with the answer behind 详情. Once the service
// gives its notifications again, 刷新通知 lists them and the refusal is gone.
TEST(BillingWindow, NotificationsTheServiceWillNotGiveAndProductsItDoesNotListAreSaidSo) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeOfficial service;
  write_signed_out_store(env, service);
  service.lack_notifications(true);
  service.lack_orders(true);
  service.set_products({});
  service.add_notification("维护通知", "今晚十点维护");
  std::future<testing::WindowRun> running = std::async(std::launch::async, [&env] {
    return testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=account-unavailable", 120);
  });
  testing::deliver_sms_code(service, kPhone, workspace_of(env) / "inbox" / "sms.txt", running);
  while (running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (!asked_for_an_order(service)) continue;
    service.lack_notifications(false);
    break;
  }
  testing::WindowRun run = running.get();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  if (result["views"] == false) GTEST_SKIP() << "no front-end views in this build: the account view is not checked";
  const std::string& line = run.line;
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["notificationsLine"], "通知暂时无法读取") << line;
  ASSERT_TRUE(result["notificationsDetail"].is_string()) << line;
  EXPECT_NE(result["notificationsDetail"].get<std::string>().find("not found"), std::string::npos) << line;
  EXPECT_EQ(result["fallbackLine"], "服务暂时没有返回商品列表，以下是应用内置的参考商品，价格以下单时服务的确认为准。")
      << line;
  EXPECT_GT(result["products"].get<int>(), 0) << line;
  // The app's own products are named in the window's words.
  EXPECT_EQ(result["productNames"], (Json{"1000 积分", "5000 积分", "专业版月卡"})) << line;
  // The order the service would not make: words in the open, its answer
  // only behind 详情.
  EXPECT_EQ(result["orderFailureWords"], "订单暂时无法创建，请稍后重试或联系客服") << line;
  ASSERT_TRUE(result["orderFailureDetail"].is_string()) << line;
  EXPECT_NE(result["orderFailureDetail"].get<std::string>().find("not found"), std::string::npos) << line;
  ASSERT_TRUE(result["orderFailureOpen"].is_string()) << line;
  EXPECT_EQ(result["orderFailureOpen"].get<std::string>().find("订单创建失败：not found"), std::string::npos) << line;
  // A later list read replaces the notice that it could not be read.
  EXPECT_TRUE(result["noticeAfterRefresh"].is_null()) << line;
  EXPECT_EQ(result["notificationsListed"], 1) << line;
}

TEST(BillingWindow, BuysAProductFollowsItToPaidAndMarksNotificationsRead) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeOfficial service;
  write_signed_out_store(env, service);
  const fs::path opened = install_recording_opener(env);
  const std::string first_note = service.add_notification("积分到账", "1000 积分已到账");
  service.add_notification("系统维护", "今晚 23:00 维护");

  testing::WindowRun run = run_billing_check(env, service);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build";
  Json& billing = result["billing"];
  EXPECT_EQ(billing["name"], "测试用户1") << line;
  EXPECT_EQ(billing["products"], Json::array({"svc-100", "svc-2000"})) << line;
  ASSERT_FALSE(service.order_numbers().empty()) << line;
  const std::string number = service.order_numbers()[0];
  EXPECT_EQ(billing["orderNumber"], number) << line;
  EXPECT_EQ(billing["stateBefore"], "待支付") << line;
  EXPECT_EQ(billing["orderNotice"], "已在浏览器中打开支付页面，支付完成后这里会自动更新") << line;
  EXPECT_TRUE(billing["paymentLink"].is_null()) << line;
  EXPECT_EQ(billing["stateAfter"], "已支付") << line;
  EXPECT_EQ(billing["paidNotice"], "支付成功，积分将很快到账") << line;
  EXPECT_EQ(billing["listedAfterPaid"], "已支付") << line;
  // The opener got the order's form as a private page.
  const std::string opened_text = testing::read_file(opened);
  EXPECT_NE(opened_text.find("/tmp/payment-forms/zarvo-payment-"), std::string::npos) << opened_text;
  ASSERT_EQ(service.order_numbers().size(), 2u) << line;
  EXPECT_EQ(billing["wechatCode"], "weixin://wxpay/bizpayurl?pr=" + service.order_numbers()[1]) << line;
  EXPECT_EQ(billing["qrDrawn"], true) << line;
  // The view's status poll leaves the code of the pending order shown.
  EXPECT_EQ(billing["polledState"], "待支付") << line;
  EXPECT_EQ(billing["wechatCodeAfterPoll"], billing["wechatCode"]) << line;
  ASSERT_TRUE(billing["wechatTexts"].is_array()) << line;
  int scan_lines = 0;
  for (const auto& shown : billing["wechatTexts"])
    if (shown.get<std::string>().find("微信扫") != std::string::npos) ++scan_lines;
  EXPECT_EQ(scan_lines, 1) << line;
  EXPECT_EQ(billing["orders"].size(), 2u) << line;
  EXPECT_EQ(billing["notifications"].size(), 2u) << line;
  EXPECT_EQ(billing["unreadBefore"], "通知（2 条未读）") << line;
  // A notification's time is the local clock as the window writes it
  // ("2026/12/31 17:43:44"), whatever the system's locale would write.
  ASSERT_TRUE(billing["notificationTimes"].is_array()) << line;
  ASSERT_FALSE(billing["notificationTimes"].empty()) << line;
  for (const Json& time : billing["notificationTimes"]) {
    ASSERT_TRUE(time.is_string()) << line;
    EXPECT_TRUE(std::regex_match(time.get<std::string>(), std::regex(R"(\d{4}/\d{1,2}/\d{1,2} \d{2}:\d{2}:\d{2})")))
        << line;
  }
  EXPECT_EQ(billing["allRead"], true) << line;
  EXPECT_TRUE(service.notification_read(first_note));
  EXPECT_EQ(billing["errors"], Json::array()) << line;
}

// Without a browser to open it, the order's payment link is shown to copy
// and the order is followed to paid all the same.
TEST(BillingWindow, WithoutABrowserShowsThePaymentLinkAndFollowsTheOrder) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeOfficial service;
  service.pay_by_link(true);
  write_signed_out_store(env, service);
  // The check reads two notifications after the orders.
  service.add_notification("积分到账", "1000 积分已到账");
  service.add_notification("系统维护", "今晚 23:00 维护");
  testing::WindowRun run = run_billing_check(env, service);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  const Json& result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build";
  const Json& billing = result["billing"];
  ASSERT_FALSE(service.order_numbers().empty()) << line;
  const std::string number = service.order_numbers()[0];
  EXPECT_EQ(billing["orderNotice"], "无法打开浏览器，请复制下面的支付链接到浏览器中完成支付，支付完成后这里会自动更新")
      << line;
  EXPECT_EQ(billing["paymentLink"], service.base_url() + "/pay/" + number) << line;
  EXPECT_EQ(billing["hintBeforeLink"], true) << line;
  EXPECT_EQ(billing["stateAfter"], "已支付") << line;
  EXPECT_EQ(billing["listedAfterPaid"], "已支付") << line;
}

TEST(WechatLoginWindow, AScannedAndConfirmedCodeSignsIn) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeOfficial service;
  service.advance_wechat_logins_on_poll(true);
  write_signed_out_store(env, service);

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=wechat-login", 90);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build";
  Json& login = result["login"];
  const std::string line = run.line;
  ASSERT_EQ(service.wechat_logins().size(), 1u) << line;
  const std::string id = service.wechat_logins()[0].first;
  EXPECT_EQ(login["qr"], "https://open.weixin.qq.com/connect/qrconnect?appid=zarvo&session=" + id) << line;
  EXPECT_EQ(login["scanned"], "已扫码，请在手机上确认") << line;
  EXPECT_EQ(login["status"], "状态：已登录") << line;
  EXPECT_EQ(login["codeGone"], true) << line;
  EXPECT_GE(service.requests_to("/auth/login/wechat/status").size(), 3u);
  // The issued tokens are nowhere in the home in clear.
  EXPECT_EQ(testing::files_holding_secrets(env.root(), service), std::vector<std::string>{});
}

TEST(WechatOfficialWindow, BindsAnAccountAndPublishesADraftFromTheEditor) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::FakeWechat& wechat = testing::shared_fake_wechat();
  wechat.reset();
  wechat.add_account("wxwindow0001", "window-secret-5e1f");
  testing::TempEnv env;
  testing::FakeOfficial service;
  write_signed_out_store(env, service);
  const fs::path workspace = workspace_of(env);
  testing::write_file(workspace / "manuscripts" / "wechat-post.md", "# 公众号文章\n\n第一段。\n\n第二段。\n");
  const fs::path cover = workspace / "covers-in" / "cover.png";
  testing::write_png(cover, 32, 32);
  testing::write_file(workspace / "cover-source.txt", cover.string());

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=wechat-official", 90);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build";
  Json& page = result["wechat"];
  const std::string line = run.line;
  EXPECT_NE(page["binding"].get<std::string>().find("窗口号"), std::string::npos) << line;
  EXPECT_EQ(page["current"], true) << line;
  EXPECT_EQ(page["secretLeft"], "") << line;
  EXPECT_EQ(page["pageHoldsSecret"], false) << line;
  EXPECT_EQ(page["title"], "公众号文章") << line;
  EXPECT_EQ(page["remote"], "true") << line;
  EXPECT_EQ(page["errors"], Json::array()) << line;
  ASSERT_EQ(wechat.drafts().size(), 1u);
  EXPECT_EQ(wechat.drafts()[0]["articles"][0]["title"], "公众号文章");
  EXPECT_EQ(wechat.uploads().size(), 1u);
  const fs::path drafts = workspace / "wechat-official" / "drafts";
  ASSERT_TRUE(fs::exists(drafts / "窗口号-draft-2.md")) << line;
  EXPECT_NE(testing::read_file(drafts / "窗口号-draft-2.md").find("> Source: wechat-post.md"), std::string::npos);
  EXPECT_FALSE(testing::home_logs_hold(env, "window-secret-5e1f"));
}

// 账号 on one service and then on another: 通知's last list, once the
// service stops giving it, says it is the last one read; after 服务地址
// names a second service (which neither makes nor lists orders) and the
// person signs in there, 服务地址's notice that asked for it is gone, as are
// the first service's refused order and its notifications, and 订单 lists
// none of the first service's orders but says this service gives no list.
TEST(BillingWindow, AnotherServiceShowsItsOwnOrdersAndNotices) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeOfficial service;
  testing::FakeOfficial second;
  write_signed_out_store(env, service);
  install_recording_opener(env);
  service.add_notification("维护通知", "今晚十点维护");
  second.lack_orders(true);
  second.lack_order_list(true);
  testing::write_file(workspace_of(env) / "service-b.txt", second.base_url());
  std::future<testing::WindowRun> running = std::async(std::launch::async, [&env] {
    return testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=account-switch", 150);
  });
  const auto still_running = [&] {
    return running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready;
  };
  testing::deliver_sms_code(service, kPhone, workspace_of(env) / "inbox" / "sms.txt", running);
  // Once the view asks for the notifications again (it has shown them), the
  // service stops giving them; once it has made an order, it makes no more.
  const auto asked = [&](const std::string& part) {
    size_t count = 0;
    for (const testing::OfficialRequest& request : service.requests())
      if (request.method == "GET" && request.path.find(part) != std::string::npos) ++count;
    return count;
  };
  while (still_running() && asked("notifications") < 2) {
  }
  service.lack_notifications(true);
  while (still_running() && service.order_numbers().empty()) {
  }
  service.lack_orders(true);
  testing::deliver_sms_code(second, kPhone, workspace_of(env) / "inbox" / "sms-b.txt", running);
  testing::WindowRun run = running.get();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  if (result["views"] == false) GTEST_SKIP() << "no front-end views in this build: the account view is not checked";
  const std::string& line = run.line;
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["notificationsFirst"], Json::array({"维护通知"})) << line;
  // The last list read stays, said to be the last one read.
  EXPECT_EQ(result["notificationsAfterFailure"], Json::array({"维护通知"})) << line;
  EXPECT_EQ(result["notificationsStale"], "以下是上次读到的通知，可能不是最新的") << line;
  EXPECT_EQ(result["orderRefused"], true) << line;
  ASSERT_TRUE(result["firstOrder"].is_string()) << line;
  const Json first_order = result["firstOrder"];
  EXPECT_NE(std::find(result["ordersFirst"].begin(), result["ordersFirst"].end(), first_order),
            result["ordersFirst"].end())
      << line;
  EXPECT_EQ(result["addressNotice"], "服务地址已保存。原地址的账号已退出，请在新地址重新登录") << line;
  // Signed in on the second service: nothing of the first one stands.
  EXPECT_EQ(result["addressNoticeAfter"], nullptr) << line;
  EXPECT_EQ(result["billingNoticesAfter"], Json::array()) << line;
  EXPECT_EQ(result["notificationsAfter"], Json::array()) << line;
  EXPECT_EQ(result["ordersAfter"], Json::array()) << line;
  EXPECT_EQ(result["ordersNote"], "当前服务不提供订单列表") << line;
}

}  // namespace
}  // namespace zarvo
