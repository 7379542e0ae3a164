// What billing shows when the official service offers nothing of its own:
// the built-in products, the local payment page of an order the service did
// not create, and the lookup of a cached order by its trade number. Pure:
// nothing here reads the settings, locks or sends a request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// "topup-1000", "topup-5000" and "pro-monthly", in that order: `id`, `name`,
// `amount` (yuan, a floating-point number) and `points_topup` (an integer).
std::vector<Json> default_billing_products();

// The amount with exactly two decimals ("9.90"), in any locale.
std::string amount_with_two_decimals(double amount);

// One line of HTML5 naming the order, its amount with two decimals and the
// subject (escaped), with a button that says no payment gateway is there.
std::string placeholder_payment_page_html(std::string_view order_no, double amount, std::string_view subject);

// An order's trade number: `out_trade_no`, else `outTradeNo`, as trimmed
// non-blank text; none for anything else.
std::optional<std::string> order_trade_no(const Json& order);

// The first order whose trade number equals `trade_no` byte for byte (the
// given number is not trimmed); none when no order matches.
std::optional<Json> find_order_by_trade_no(std::vector<Json> orders, std::string_view trade_no);

}  // namespace zarvo
