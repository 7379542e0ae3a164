// Billing, the WeChat QR sign-in, the WeChat official accounts and the
// notifications through `zarvo --headless`, signed in at the fake official
// service (and bound at the fake WeChat platform): what a person's window
// would see, the payment form handed to the desktop's opener (a recording
// xdg-open on PATH), an order that survives a kill -9 right after its answer,
// and no issued secret in the store's plain text, an answer or the host log.
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "helpers/text_basics.h"
#include "official_e2e_fixture.h"
#include "support/fake_wechat.h"
#include "support/test_pictures.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::OfficialProgram;
using testing::reply_value;

// Every text of the files under a folder, for scans of logs.
std::string texts_under(const fs::path& root) {
  std::string all;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) all += testing::read_file(it->path()) + "\n";
  return all;
}

class BillingE2e : public OfficialE2e {
 protected:
  void SetUp() override {
    OfficialE2e::SetUp();
    const fs::path bin = env_.root() / "bin";
    fs::create_directories(bin);
    testing::write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    variables_.set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  }

  std::vector<Json> cached_orders(OfficialProgram& app) {
    Json settings = reply_value(app.invoke("db:get-settings"));
    Json list = Json::parse(settings.value("zarvo_auth_orders_json", "[]"), nullptr, false);
    return list.is_array() ? list.get<std::vector<Json>>() : std::vector<Json>{};
  }

  const fs::path opened_ = env_.root() / "opened.txt";
  testing::ScopedVariables variables_;
};

TEST_F(BillingE2e, ProductsOrdersPaymentsAndNotifications) {
  OfficialProgram app(ZARVO_PROGRAM);
  sign_in(app);
  Json products = reply_value(app.invoke("zarvo-auth:products"));
  ASSERT_EQ(products["products"].size(), 2u) << products.dump();
  EXPECT_EQ(products["products"][0]["id"], "svc-100");
  EXPECT_EQ(products["fallback"], false);
  service_.set_products({});
  products = reply_value(app.invoke("zarvo-auth:products"));
  ASSERT_EQ(products["products"].size(), 3u);
  EXPECT_EQ(products["products"][0]["id"], "topup-1000");
  // The built-in list says it is one.
  EXPECT_EQ(products["fallback"], true);

  Json made = reply_value(app.invoke("zarvo-auth:create-page-pay-order", {{"productId", "svc-100"}, {"amount", 1}}));
  ASSERT_EQ(made.value("success", false), true) << made.dump();
  const std::string number = made["order"]["out_trade_no"];
  Json opened =
      reply_value(app.invoke("zarvo-auth:open-payment-form", {{"paymentForm", made["order"]["payment_form"]}}));
  EXPECT_EQ(opened, (Json{{"success", true}, {"opened", "external-html"}}));
  // The opener writes the page's path once it has made its file: wait for the text, not the file.
  ASSERT_TRUE(testing::wait_until([&] { return !trim_text(testing::read_file(opened_)).empty(); }));
  const std::string page = trim_text(testing::read_file(opened_));
  EXPECT_EQ(fs::path(page).parent_path(), env_.app_data() / "tmp" / "payment-forms");
  EXPECT_NE(testing::read_file(page).find("/pay/" + number), std::string::npos);

  service_.pay_order(number);
  Json status = reply_value(app.invoke("zarvo-auth:order-status", {{"outTradeNo", number}}));
  EXPECT_EQ(status["order"]["status"], "PAID") << status.dump();

  // A failing service makes no order, and none is cached.
  service_.fail_billing(true);
  Json failed = reply_value(app.invoke("zarvo-auth:create-page-pay-order", Json::object()));
  EXPECT_EQ(failed, (Json{{"success", false}, {"error", "订单创建失败：支付服务暂不可用"}}));
  std::vector<Json> orders = cached_orders(app);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]["status"], "PAID");
  service_.fail_billing(false);

  const std::string first = service_.add_notification("积分到账", "1000 积分已到账");
  service_.add_notification("系统维护", "今晚维护");
  Json listed = reply_value(app.command(900, "notifications_list_remote", {{"limit", 10}}));
  EXPECT_EQ(listed["data"]["items"].size(), 2u) << listed.dump();
  reply_value(app.command(901, "notifications_mark_remote_read", {{"notificationId", first}}));
  EXPECT_TRUE(service_.notification_read(first));
  reply_value(app.command(902, "notifications_mark_all_remote_read", Json::object()));
  listed = reply_value(app.command(903, "notifications_list_remote", {{"unreadOnly", true}}));
  EXPECT_EQ(listed["data"]["items"], Json::array()) << listed.dump();
  EXPECT_EQ(app.finish(), 0);
  expect_no_secret_in_clear();
}

TEST_F(BillingE2e, AnOrderAnsweredIsOnTheDiskBeforeAKill) {
  std::string number;
  {
    OfficialProgram app(ZARVO_PROGRAM);
    sign_in(app);
    Json made = reply_value(app.invoke("zarvo-auth:create-wechat-native-order", {{"amount", 9.9}}));
    ASSERT_EQ(made.value("success", false), true) << made.dump();
    number = made["order"]["out_trade_no"];
    ASSERT_EQ(::kill(app.pid(), SIGKILL), 0);
    app.finish();
  }
  OfficialProgram app(ZARVO_PROGRAM);
  std::vector<Json> orders = cached_orders(app);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]["out_trade_no"], number);
  EXPECT_EQ(orders[0]["code_url"], "weixin://wxpay/bizpayurl?pr=" + number);
  EXPECT_EQ(app.finish(), 0);
}

TEST_F(BillingE2e, AWechatQrLoginSignsInWithNoSecretLeftInClear) {
  OfficialProgram app(ZARVO_PROGRAM);
  Json started = reply_value(app.invoke("zarvo-auth:wechat-url", {{"state", "desk top"}}));
  ASSERT_EQ(started.value("success", false), true) << started.dump();
  const std::string id = started["data"]["sessionId"];
  EXPECT_EQ(reply_value(app.invoke("zarvo-auth:wechat-status"))["data"]["status"], "PENDING");
  service_.scan_wechat_login(id);
  EXPECT_EQ(reply_value(app.invoke("zarvo-auth:wechat-status"))["data"]["status"], "SCANNED");
  service_.confirm_wechat_login(id);
  Json confirmed = reply_value(app.invoke("zarvo-auth:wechat-status", {{"sessionId", id}}));
  EXPECT_EQ(confirmed["data"]["status"], "CONFIRMED") << confirmed.dump();
  EXPECT_FALSE(confirmed["data"]["raw"].contains("auth_payload"));
  Json session = reply_value(app.invoke("zarvo-auth:get-session"));
  EXPECT_EQ(session["session"]["user"]["phone"], "wechat-qr:" + id) << session.dump();
  EXPECT_EQ(app.finish(), 0);
  expect_no_secret_in_clear();
  const std::string store = testing::read_file(env_.app_data() / "zarvo-state.json");
  EXPECT_EQ(store.find("auth_payload"), std::string::npos);
  for (const std::string& secret : service_.issued_secrets())
    EXPECT_EQ(store.find(secret), std::string::npos) << service_.secret_name(secret);
}

TEST_F(BillingE2e, AWechatAccountIsBoundAndADraftPublishedWithoutItsSecretShown) {
  testing::FakeWechat& wechat = testing::shared_fake_wechat();
  wechat.reset();
  wechat.add_account("wxe2e0000001", "e2e-app-secret-90ab");
  OfficialProgram app(ZARVO_PROGRAM);
  Json bound =
      reply_value(app.invoke("wechat-official:bind", {{"appId", "wxe2e0000001"}, {"secret", "e2e-app-secret-90ab"}}));
  ASSERT_EQ(bound.value("success", false), true) << bound.dump();
  Json draft = reply_value(app.invoke("wechat-official:create-draft",
                                      {{"title", "标题"},
                                       {"content", "第一段\n第二段"},
                                       {"cover", testing::data_url("image/png", testing::png_bytes(12, 12))}}));
  ASSERT_EQ(draft.value("success", false), true) << draft.dump();
  EXPECT_EQ(draft["remote"], true);
  const fs::path record = draft["path"].get<std::string>();
  EXPECT_EQ(testing::read_file(record).rfind("# 标题\n\n> Binding: 微信公众号 wxe2e0 (wxe2e0000001)\n", 0), 0u);
  EXPECT_EQ(wechat.uploads().size(), 1u);
  Json status = reply_value(app.invoke("wechat-official:get-status"));
  EXPECT_EQ(status["activeBinding"]["appId"], "wxe2e0000001");
  EXPECT_EQ(app.finish(), 0);

  for (const Json& line : app.lines()) EXPECT_EQ(line.dump().find("e2e-app-secret-90ab"), std::string::npos);
  const std::string logs = texts_under(env_.app_data() / "logs");
  EXPECT_FALSE(logs.empty());
  EXPECT_EQ(logs.find("e2e-app-secret-90ab"), std::string::npos);
  for (const std::string& token : wechat.issued_tokens()) EXPECT_EQ(logs.find(token), std::string::npos) << token;
  EXPECT_EQ(testing::read_file(env_.app_data() / "zarvo-state.json").find("e2e-app-secret-90ab"), std::string::npos);
}

}  // namespace
}  // namespace zarvo
