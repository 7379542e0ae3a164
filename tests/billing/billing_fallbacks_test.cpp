// The built-in products, the local payment page, the order lookup, the
// payment payloads and bodies, and the payment form opener.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "commands/official/billing/billing_request.h"
#include "commands/official/billing/payment_form.h"
#include "commands/system/desktop_services.h"
#include "official_support/billing_fallbacks.h"
#include "support/temp_env.h"

namespace zarvo::testing {
namespace {

TEST(BillingFallbacks, TheBuiltInProductsAreThreeWithFloatAmountsAndIntegerPoints) {
  const std::vector<Json> products = default_billing_products();
  ASSERT_EQ(products.size(), 3u);
  const char* ids[] = {"topup-1000", "topup-5000", "pro-monthly"};
  const double amounts[] = {9.9, 39.9, 99.0};
  const int64_t points[] = {1000, 5000, 20000};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(products[i]["id"], ids[i]);
    EXPECT_TRUE(products[i]["amount"].is_number_float()) << i;
    EXPECT_EQ(products[i]["amount"].get<double>(), amounts[i]);
    EXPECT_TRUE(products[i]["points_topup"].is_number_integer()) << i;
    EXPECT_EQ(products[i]["points_topup"].get<int64_t>(), points[i]);
  }
  EXPECT_EQ(products[0]["name"], "1000 积分");
  EXPECT_EQ(products[2]["name"], "Pro Monthly");
  EXPECT_EQ(json_compact_text(products[2]["amount"]), "99.0");
}

TEST(BillingFallbacks, ThePlaceholderPageIsOneLineWithTwoDecimalsAndTheSubjectEscaped) {
  const std::string html = placeholder_payment_page_html("order-1", 9.9, "<b>\"积分\" & 'x'</b>");
  EXPECT_EQ(html.find('\n'), std::string::npos);
  EXPECT_EQ(html.rfind("<!doctype html><html lang=\"zh-CN\">", 0), 0u);
  EXPECT_NE(html.find("<title>Zarvo 支付</title>"), std::string::npos);
  EXPECT_NE(html.find("<h3>Zarvo 充值订单</h3><p>订单号：order-1</p><p>金额：¥9.90</p>"), std::string::npos);
  EXPECT_NE(html.find("<p>&lt;b&gt;&quot;积分&quot; &amp; &#39;x&#39;&lt;/b&gt;</p>"), std::string::npos);
  EXPECT_NE(html.find(">请在正式环境接入支付网关</button></div></body></html>"), std::string::npos);
}

TEST(BillingFallbacks, AmountsKeepTheirPointInAnyLocale) {
  // A locale that writes decimal commas, where the machine has one.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) break;
  EXPECT_EQ(amount_with_two_decimals(9.9), "9.90");
  EXPECT_EQ(amount_with_two_decimals(20), "20.00");
  EXPECT_EQ(amount_with_two_decimals(0.005), "0.01");
  std::setlocale(LC_NUMERIC, before.c_str());
}

TEST(BillingFallbacks, OrdersAreFoundByTheirExactTradeNumber) {
  const std::vector<Json> orders = {Json("not an order"),
                                    Json{{"status", "PAID"}},
                                    Json{{"outTradeNo", "T-2"}, {"n", 2}},
                                    Json{{"out_trade_no", " T-3 "}, {"n", 3}},
                                    Json{{"out_trade_no", "  "}, {"outTradeNo", "T-4"}, {"n", 4}},
                                    Json{{"out_trade_no", "T-2"}, {"n", 5}}};
  struct Case {
    const char* number;
    int found;  // 0: none
  };
  for (const Case c : {Case{"T-2", 2}, Case{"T-3", 3}, Case{"T-4", 4}, Case{"t-2", 0}, Case{" T-2", 0}, Case{"", 0}}) {
    auto order = find_order_by_trade_no(orders, c.number);
    EXPECT_EQ(order ? (*order)["n"].get<int>() : 0, c.found) << c.number;
  }
  EXPECT_FALSE(find_order_by_trade_no({}, "T-2"));
}

TEST(BillingRequests, AmountsSubjectsAndBodies) {
  struct Case {
    Json payload;
    Json amount;  // in the page-pay body
    std::string subject;
  };
  for (const Case& c : std::vector<Case>{
           {Json::object(), 9.9, "积分充值 ¥9.90"},
           {Json("not an object"), 9.9, "积分充值 ¥9.90"},
           {Json{{"amount", "abc"}}, 9.9, "积分充值 ¥9.90"},
           {Json{{"amount", 20}}, 20.0, "积分充值 ¥20.00"},
           {Json{{"amount", " 39.9 "}}, 39.9, "积分充值 ¥39.90"},
           {Json{{"amount", 5}, {"subject", "  会员  "}}, 5.0, "会员"},
           {Json{{"amount", 5}, {"subject", "   "}}, 5.0, "积分充值 ¥5.00"},
       }) {
    const Json body = page_pay_body(read_billing_request(c.payload));
    EXPECT_EQ(body["amount"], c.amount) << c.payload.dump();
    EXPECT_TRUE(body["amount"].is_number_float()) << c.payload.dump();
    EXPECT_EQ(body["amount_yuan"], c.amount);
    EXPECT_EQ(body["subject"], c.subject) << c.payload.dump();
    EXPECT_EQ(body["title"], c.subject);
    EXPECT_TRUE(body["product_id"].is_null());
    EXPECT_EQ(body["pointsToDeduct"], 0);
  }
  const BillingRequest request =
      read_billing_request(Json{{"productId", " topup-1000 "}, {"pointsToDeduct", "30"}, {"amount", 9.9}});
  EXPECT_EQ(page_pay_body(request), (Json{{"product_id", "topup-1000"},
                                          {"productId", "topup-1000"},
                                          {"amount", 9.9},
                                          {"amount_yuan", 9.9},
                                          {"subject", "积分充值 ¥9.90"},
                                          {"title", "积分充值 ¥9.90"},
                                          {"points_to_deduct", 30},
                                          {"pointsToDeduct", 30}}));
  EXPECT_EQ(wechat_native_body(request), (Json{{"product_id", "topup-1000"},
                                               {"productId", "topup-1000"},
                                               {"amount", 9.9},
                                               {"amount_yuan", 9.9},
                                               {"subject", "积分充值 ¥9.90"}}));
  EXPECT_EQ(wechat_pay_native_body(9.9, "wxpay-1"), (Json{{"amount", 9.9}, {"out_trade_no", "wxpay-1"}}));
  // The generic order has no default amount, and a product id of its own form.
  EXPECT_EQ(generic_order_body(read_billing_request(Json{{"amount", "x"}})),
            (Json{{"product_id", ""}, {"productId", nullptr}, {"amount", nullptr}, {"currency", "CNY"}}));
  EXPECT_EQ(generic_order_body(read_billing_request(Json{{"amount", "inf"}, {"currency", " USD "}}))["amount"],
            nullptr);
  EXPECT_EQ(generic_order_body(read_billing_request(Json{{"currency", " USD "}}))["currency"], "USD");
}

// The opener records what it was given instead of starting anything.
class PaymentForms : public ::testing::Test {
 protected:
  void SetUp() override {
    DesktopServices services;
    services.open_target = [this](const std::string& target) -> Status {
      std::lock_guard lock(mutex_);
      opened_.push_back(target);
      return ok_status();
    };
    install_desktop_services(std::move(services));
  }
  void TearDown() override {
    DesktopServices services;
    services.open_target = open_with_system_handler;
    install_desktop_services(std::move(services));
  }
  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  TempEnv env;
  std::filesystem::path data = env.home() / "data";
  std::mutex mutex_;
  std::vector<std::string> opened_;
};

TEST_F(PaymentForms, LinksOpenAsLinksAndEverythingElseAsAPrivatePage) {
  EXPECT_EQ(open_payment_form(" \n\t ", data).error(), kPaymentFormEmpty);
  EXPECT_EQ(*open_payment_form("  https://pay.example/o/1  ", data), "external-url");
  EXPECT_EQ(*open_payment_form("http://pay.example/o/2", data), "external-url");
  // The link test minds the letter case: this one is a page.
  EXPECT_EQ(*open_payment_form("HTTPS://pay.example/o/3", data), "external-html");
  EXPECT_EQ(*open_payment_form(" <form>pay</form> ", data), "external-html");
  EXPECT_EQ(*open_payment_form("<form>pay</form>", data), "external-html");
  const std::vector<std::string> targets = opened();
  ASSERT_EQ(targets.size(), 5u);
  EXPECT_EQ(targets[0], "https://pay.example/o/1");
  EXPECT_EQ(targets[1], "http://pay.example/o/2");

  const std::filesystem::path folder = payment_forms_dir(data);
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Two pages of one millisecond are two files: neither replaces the other.
  std::set<std::string> pages(targets.begin() + 2, targets.end());
  EXPECT_EQ(pages.size(), 3u);
  for (const std::string& page : pages) {
    EXPECT_EQ(std::filesystem::path(page).parent_path(), folder);
    EXPECT_EQ(std::filesystem::path(page).filename().string().rfind("zarvo-payment-", 0), 0u) << page;
    ASSERT_EQ(::stat(page.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << page;
  }
  std::ifstream in(targets[3]);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "<form>pay</form>");
}

TEST_F(PaymentForms, AnOpenerThatFailsIsTheAnswer) {
  DesktopServices services;
  services.open_target = [](const std::string&) -> Status { return Error{"failed to start xdg-open: No such file"}; };
  install_desktop_services(std::move(services));
  EXPECT_EQ(open_payment_form("https://pay.example/o/1", data).error(), "failed to start xdg-open: No such file");
  EXPECT_EQ(open_payment_form("<p>x</p>", data).error(), "failed to start xdg-open: No such file");
}

}  // namespace
}  // namespace zarvo::testing
