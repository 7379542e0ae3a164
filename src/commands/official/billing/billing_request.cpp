// Reading the billing payloads and building the order request bodies.
#include "commands/official/billing/billing_request.h"

#include <cmath>

#include "commands/official/official_records.h"
#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "official_support/billing_fallbacks.h"
#include "official_support/json_integer.h"

namespace zarvo {

namespace {

constexpr double kDefaultPaymentAmount = 9.9;

Json number_or_null(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return nullptr;
  return *value;
}

Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

BillingRequest read_billing_request(const Json& payload) {
  BillingRequest request;
  request.texts = read_lenient_payload<BillingRequestTexts>(payload);
  if (const Json* amount = find_member(payload, "amount")) request.amount = json_decimal_number(*amount);
  if (const Json* points = find_member(payload, "pointsToDeduct"))
    request.points_to_deduct = json_to_i64(*points).value_or(0);
  return request;
}

double payment_amount(const BillingRequest& request) { return request.amount.value_or(kDefaultPaymentAmount); }

std::string payment_subject(const BillingRequest& request, double amount) {
  if (request.texts.subject) return *request.texts.subject;
  return "积分充值 ¥" + amount_with_two_decimals(amount);
}

Json page_pay_body(const BillingRequest& request) {
  const double amount = payment_amount(request);
  const std::string subject = payment_subject(request, amount);
  return Json{{"product_id", text_or_null(request.texts.product_id)},
              {"productId", text_or_null(request.texts.product_id)},
              {"amount", number_or_null(amount)},
              {"amount_yuan", number_or_null(amount)},
              {"subject", subject},
              {"title", subject},
              {"points_to_deduct", request.points_to_deduct},
              {"pointsToDeduct", request.points_to_deduct}};
}

Json wechat_native_body(const BillingRequest& request) {
  const double amount = payment_amount(request);
  return Json{{"product_id", text_or_null(request.texts.product_id)},
              {"productId", text_or_null(request.texts.product_id)},
              {"amount", number_or_null(amount)},
              {"amount_yuan", number_or_null(amount)},
              {"subject", payment_subject(request, amount)}};
}

Json wechat_pay_native_body(double amount, const std::string& local_order_no) {
  return Json{{"amount", number_or_null(amount)}, {"out_trade_no", local_order_no}};
}

Json generic_order_body(const BillingRequest& request) {
  return Json{{"product_id", request.texts.product_id.value_or("")},
              {"productId", text_or_null(request.texts.product_id)},
              {"amount", number_or_null(request.amount)},
              {"currency", request.texts.currency.value_or("CNY")}};
}

}  // namespace zarvo
