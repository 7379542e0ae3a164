// The billing channels against the fake official service: products from the
// service and the built-in ones, orders made, cached and followed to their
// status, an order the service did not make never shown as made, the call
// records and their cache, and a sign-out during an order.
#include <set>
#include <thread>

#include "app_state/store_save.h"
#include "auth/auth_runtime.h"
#include "commands/dispatch.h"
#include "commands/official/billing/billing_channels.h"
#include "commands/system/desktop_services.h"
#include "official_data/official_data_fixture.h"
#include "official_support/account_caches.h"
#include "official_support/billing_fallbacks.h"

namespace zarvo::testing {
namespace {

class Billing : public OfficialDataTest {
 protected:
  void SetUp() override {
    DesktopServices services;
    services.open_target = [this](const std::string& target) -> Status {
      std::lock_guard lock(opened_mutex);
      opened.push_back(target);
      return ok_status();
    };
    install_desktop_services(std::move(services));
  }
  void TearDown() override {
    DesktopServices services;
    services.open_target = open_with_system_handler;
    install_desktop_services(std::move(services));
    OfficialDataTest::TearDown();
  }

  Json call(const std::string& channel, const Json& payload = Json::object()) {
    Result<Json> answer = dispatch_ipc_channel(*state, channel, payload);
    EXPECT_TRUE(answer.ok()) << channel << ": " << (answer.ok() ? "" : answer.error());
    return answer.ok() ? *answer : Json();
  }

  std::vector<Json> cached_orders() { return read_json_list_setting(stored(), settings_key::kAuthOrders); }

  size_t billing_requests() {
    size_t count = 0;
    for (const auto& request : service.requests())
      count += request.path.rfind("/payments", 0) == 0 || request.path.rfind("/billing", 0) == 0 ||
               request.path.rfind("/orders", 0) == 0 || request.path == "/wechat/pay/native" ||
               request.path == "/products";
    return count;
  }

  std::mutex opened_mutex;
  std::vector<std::string> opened;
};

TEST_F(Billing, ProductsComeFromTheServiceElseTheBuiltInOnes) {
  start(signed_in_settings());
  Json answer = call("zarvo-auth:products");
  EXPECT_EQ(answer["success"], true);
  ASSERT_EQ(answer["products"].size(), 2u);
  EXPECT_EQ(answer["products"][0]["id"], "svc-100");
  EXPECT_EQ(service.requests_to("/payments/products").size(), 1u);
  EXPECT_EQ(sink->named("settings:updated").back().payload()["source"], "official-products");

  EXPECT_EQ(call("official:billing:products")["products"][1]["id"], "svc-2000");
  EXPECT_EQ(service.requests_to("/billing/products").size(), 1u);

  // An empty list, and a failing service on every path, give the built-in three.
  for (bool failing : {false, true}) {
    service.set_products({});
    service.fail_billing(failing);
    for (const char* channel : {"zarvo-auth:products", "official:billing:products"}) {
      answer = call(channel);
      EXPECT_EQ(answer["success"], true) << channel;
      EXPECT_EQ(answer["products"], Json(default_billing_products())) << channel << failing;
    }
  }
  // Failing, every path of the row was tried in turn.
  EXPECT_EQ(service.requests_to("/products").size(), 2u);
}

TEST_F(Billing, APagePayOrderIsCachedOpenedAndFollowedToPaid) {
  start(signed_in_settings());
  Json made = call("zarvo-auth:create-page-pay-order", Json{{"productId", "svc-100"}, {"amount", "1"}});
  ASSERT_EQ(made["success"], true) << made.dump();
  const Json order = made["order"];
  const std::string number = order["out_trade_no"];
  EXPECT_EQ(order["status"], "PENDING");
  // The body as the service received it.
  Json body = service.requests_to("/payments/orders/page-pay").at(0).json();
  EXPECT_EQ(body["amount"], 1.0);
  EXPECT_EQ(body["subject"], "积分充值 ¥1.00");
  EXPECT_EQ(body["productId"], "svc-100");
  // On disk before the answer.
  ASSERT_EQ(cached_orders().size(), 1u);
  EXPECT_EQ(cached_orders()[0]["out_trade_no"], number);

  Json form = call("zarvo-auth:open-payment-form", Json{{"paymentForm", order["payment_form"]}});
  EXPECT_EQ(form, (Json{{"success", true}, {"opened", "external-html"}}));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(read_file(opened[0]).find("/pay/" + number), std::string::npos);
  EXPECT_EQ(call("zarvo-auth:open-payment-form", Json{{"paymentForm", " "}}),
            (Json{{"success", false}, {"error", "payment_form 不能为空"}}));

  Json status = call("zarvo-auth:order-status", Json{{"outTradeNo", number}});
  EXPECT_EQ(status["order"]["status"], "PENDING");
  service.pay_order(number);
  status = call("zarvo-auth:order-status", Json{{"outTradeNo", " " + number + " "}});
  EXPECT_EQ(status["success"], true);
  EXPECT_EQ(status["order"]["status"], "PAID");
  // The answer replaced the cached order where it stood.
  ASSERT_EQ(cached_orders().size(), 1u);
  EXPECT_EQ(cached_orders()[0]["status"], "PAID");
  EXPECT_EQ(service.requests_to("/payments/orders/status").back().query, "out_trade_no=" + number);

  // A second order goes in front; the list of the service names both.
  Json second = call("zarvo-auth:create-page-pay-order", Json::object());
  ASSERT_EQ(second["success"], true);
  EXPECT_EQ(service.requests_to("/payments/orders/page-pay").at(1).json()["amount"], 9.9);
  ASSERT_EQ(cached_orders().size(), 2u);
  EXPECT_EQ(cached_orders()[0]["out_trade_no"], second["order"]["out_trade_no"]);
  Json listed = call("official:billing:list-orders");
  EXPECT_EQ(listed["success"], true);
  EXPECT_EQ(listed["orders"].size(), 2u);
}

TEST_F(Billing, AWechatNativeOrderCarriesItsCodeUrl) {
  start(signed_in_settings());
  Json made = call("zarvo-auth:create-wechat-native-order", Json{{"amount", 39.9}, {"productId", "svc-2000"}});
  ASSERT_EQ(made["success"], true);
  const std::string number = made["order"]["out_trade_no"];
  EXPECT_EQ(made["order"]["code_url"], "weixin://wxpay/bizpayurl?pr=" + number);
  EXPECT_FALSE(service.requests_to("/payments/orders/wechat-native").at(0).json().contains("out_trade_no"));
  EXPECT_TRUE(service.requests_to("/wechat/pay/native").empty());
  EXPECT_EQ(cached_orders().at(0)["out_trade_no"], number);

  Json generic = call("official:billing:create-order", Json{{"productId", "svc-100"}, {"amount", 1}});
  ASSERT_EQ(generic["success"], true);
  // The generic order is the reply itself, and it is not cached.
  EXPECT_EQ(generic["order"]["success"], true);
  EXPECT_EQ(cached_orders().size(), 1u);
}

TEST_F(Billing, OrdersMadeTogetherAreAllCached) {
  start(signed_in_settings());
  constexpr size_t kOrders = 30;
  std::vector<Json> answers(kOrders);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < kOrders; ++i)
    threads.emplace_back([&, i] {
      auto made = dispatch_ipc_channel(*state, "zarvo-auth:create-wechat-native-order",
                                       Json{{"amount", 1 + static_cast<double>(i)}, {"productId", "svc-100"}});
      if (made.ok()) answers[i] = *made;
    });
  for (auto& thread : threads) thread.join();
  std::set<std::string> made;
  for (const Json& answer : answers) {
    ASSERT_EQ(answer.value("success", false), true) << answer.dump();
    made.insert(answer["order"]["out_trade_no"].get<std::string>());
  }
  EXPECT_EQ(made.size(), kOrders);
  std::set<std::string> cached;
  for (const Json& order : cached_orders()) cached.insert(order["out_trade_no"].get<std::string>());
  EXPECT_EQ(cached, made);
  EXPECT_EQ(cached_orders().size(), kOrders);
}

TEST_F(Billing, AnOrderTheServiceDidNotMakeIsAFailureAndIsNotCached) {
  start(signed_in_settings());
  const Json ordered = call("zarvo-auth:create-page-pay-order", Json::object());
  const std::string number = ordered["order"]["out_trade_no"];
  service.fail_billing(true);
  for (const char* channel :
       {"zarvo-auth:create-page-pay-order", "zarvo-auth:create-wechat-native-order", "official:billing:create-order"}) {
    EXPECT_EQ(call(channel, Json{{"amount", 9.9}}),
              (Json{{"success", false}, {"error", "订单创建失败：支付服务暂不可用"}}))
        << channel;
  }
  // Both paths of the WeChat row and of the generic row were tried.
  EXPECT_EQ(service.requests_to("/wechat/pay/native").size(), 1u);
  EXPECT_EQ(
      service.requests_to("/wechat/pay/native").at(0).json()["out_trade_no"].get<std::string>().rfind("wxpay-", 0), 0u);
  EXPECT_EQ(service.requests_to("/orders").size(), 1u);
  EXPECT_EQ(cached_orders().size(), 1u);

  // While the service is unreachable no order has a state: neither the
  // cached one, kept in its place, nor a cached copy that claims it was paid;
  // of an unknown order a failure too, never a made-up pending order.
  const Json unreachable = {{"success", false}, {"error", "支付服务暂不可用"}};
  EXPECT_EQ(call("zarvo-auth:order-status", Json{{"outTradeNo", number}}), unreachable);
  EXPECT_EQ(service.requests_to("/orders/" + number).size(), 1u) << "every path was tried";
  ASSERT_EQ(cached_orders().size(), 1u);
  EXPECT_EQ(cached_orders()[0]["out_trade_no"], number);
  Json forged = cached_orders();
  forged.push_back(Json{{"out_trade_no", "ZV-forged"}, {"status", "PAID"}});
  ASSERT_TRUE(call("db:save-settings", Json{{settings_key::kAuthOrders, forged.dump()}}).is_object());
  ASSERT_EQ(cached_orders().size(), 2u);
  EXPECT_EQ(call("zarvo-auth:order-status", Json{{"outTradeNo", "ZV-forged"}}), unreachable);
  forged.erase(forged.end() - 1);
  ASSERT_TRUE(call("db:save-settings", Json{{settings_key::kAuthOrders, forged.dump()}}).is_object());
  EXPECT_EQ(call("zarvo-auth:order-status", Json{{"outTradeNo", "ZV-unknown"}}),
            (Json{{"success", false}, {"error", "支付服务暂不可用"}}));
  EXPECT_EQ(cached_orders().size(), 1u);
  const size_t sent = billing_requests();
  EXPECT_EQ(call("zarvo-auth:order-status", Json{{"outTradeNo", "  "}}),
            (Json{{"success", false}, {"error", kOrderNumberMissing}}));
  EXPECT_EQ(billing_requests(), sent);
  // A failing list is an empty list said to be none of the service's, with
  // the orders this device made here for this account beside it.
  const Json listed = call("official:billing:list-orders");
  EXPECT_EQ(listed["success"], true);
  EXPECT_EQ(listed["orders"], Json::array());
  EXPECT_EQ(listed["listed"], false);
  EXPECT_EQ(listed["error"], "支付服务暂不可用");
  ASSERT_EQ(listed["cachedOrders"].size(), 1u) << listed.dump();
  EXPECT_EQ(listed["cachedOrders"][0]["out_trade_no"], number);
}

TEST_F(Billing, OrderNumbersAreEncodedAsOneComponent) {
  start(signed_in_settings());
  service.fail_billing(true);
  call("zarvo-auth:order-status", Json{{"outTradeNo", "a b/&c"}});
  bool found = false;
  for (const auto& request : service.requests()) found = found || request.path == "/payments/orders/a b/&c";
  EXPECT_TRUE(found) << "the server decodes %20, %2F and %26 back into the one component";
  EXPECT_TRUE(service.requests_to("/payments/orders/a b").empty());
}

TEST_F(Billing, CallRecordsAndTheirCache) {
  start(signed_in_settings());
  // An account without records: the fetch fails, and an empty cache says so.
  Json answer = call("zarvo-auth:call-records");
  EXPECT_EQ(answer["success"], false);
  EXPECT_EQ(answer["records"], Json::array());
  EXPECT_EQ(answer["error"], "官方调用记录接口返回了无法识别的数据结构");
  EXPECT_EQ(call("official:billing:list-calls"), (Json{{"success", false},
                                                       {"records", Json::array()},
                                                       {"error", "官方调用记录接口返回了无法识别的数据结构"}}));

  // With cached records a failed fetch still answers them.
  Json settings = stored();
  put_json_list_text(settings, settings_key::kAuthCallRecords,
                     {Json{{"id", "log_old"}, {"model", "zarvo-chat"}, {"createdAt", "1700000000000"}}});
  start(settings);
  answer = call("zarvo-auth:call-records");
  EXPECT_EQ(answer["success"], true);
  ASSERT_EQ(answer["records"].size(), 1u);
  EXPECT_EQ(answer["records"][0]["id"], "log_old");
  EXPECT_TRUE(answer.contains("error"));
}

TEST_F(Billing, ASignOutDuringAnOrderDropsItsUpdate) {
  start(signed_in_settings());
  service.stall("/payments/orders/page-pay");
  std::thread order([&] {
    Result<Json> answer = dispatch_ipc_channel(*state, "zarvo-auth:create-page-pay-order", Json::object());
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "auth generation changed; stale update dropped");
  });
  ASSERT_TRUE(wait_until([&] { return service.stalled_count() == 1; }));
  ASSERT_TRUE(advance_auth_generation(*state, "test-sign-out").ok());
  service.release("/payments/orders/page-pay");
  order.join();
  EXPECT_TRUE(cached_orders().empty());
}

}  // namespace
}  // namespace zarvo::testing
