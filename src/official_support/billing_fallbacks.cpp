// The built-in products, the local payment page and the cached-order lookup.
#include "official_support/billing_fallbacks.h"

#include <charconv>
#include <system_error>

#include "helpers/json_members.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace {

constexpr const char* kProductWord = "Zarvo";

Json product(const char* id, const char* name, double amount, int64_t points) {
  return Json{{"id", id}, {"name", name}, {"amount", amount}, {"points_topup", points}};
}

}  // namespace

// Written with two decimals whatever the process's locale says.
std::string amount_with_two_decimals(double amount) {
  char text[400];
  auto written = std::to_chars(text, text + sizeof text, amount, std::chars_format::fixed, 2);
  if (written.ec != std::errc()) return "0.00";
  return std::string(text, written.ptr);
}

std::vector<Json> default_billing_products() {
  return {product("topup-1000", "1000 积分", 9.9, 1000), product("topup-5000", "5000 积分", 39.9, 5000),
          product("pro-monthly", "Pro Monthly", 99.0, 20000)};
}

std::string placeholder_payment_page_html(std::string_view order_no, double amount, std::string_view subject) {
  std::string html = "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
  html += "<title>";
  html += kProductWord;
  html += " 支付</title></head><body>";
  html += "<div style=\"font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',sans-serif;padding:24px;\">";
  html += "<h3>";
  html += kProductWord;
  html += " 充值订单</h3>";
  html += "<p>订单号：";
  html += order_no;
  html += "</p><p>金额：¥" + amount_with_two_decimals(amount) + "</p>";
  html += "<p>" + escape_html(subject) + "</p>";
  html += "<button style=\"padding:10px 16px;border-radius:10px;border:1px solid #ddd;background:#111;color:#fff;\">";
  html += "请在正式环境接入支付网关</button></div></body></html>";
  return html;
}

std::optional<std::string> order_trade_no(const Json& order) {
  if (!order.is_object()) return std::nullopt;
  if (auto number = json_non_empty_string(order, "out_trade_no")) return number;
  return json_non_empty_string(order, "outTradeNo");
}

std::optional<Json> find_order_by_trade_no(std::vector<Json> orders, std::string_view trade_no) {
  for (Json& order : orders)
    if (auto number = order_trade_no(order); number && *number == trade_no) return std::move(order);
  return std::nullopt;
}

}  // namespace zarvo
