// What the billing channels read of their payload: the texts count only as
// JSON strings that are not blank and are used trimmed; the amount is a
// number or a decimal text, the points to deduct an integer or its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "json/json_write.h"
#include "records/record.h"

namespace zarvo {

struct BillingRequestTexts {
  std::optional<std::string> out_trade_no;
  std::optional<std::string> payment_form;
  std::optional<std::string> product_id;
  std::optional<std::string> subject;
  std::optional<std::string> currency;

  static constexpr std::string_view record_name = "BillingRequest";
  static constexpr bool record_defaults = true;
  template <class Self = BillingRequestTexts>
  static constexpr auto record_fields() {
    return std::tuple{field("outTradeNo", &Self::out_trade_no), field("paymentForm", &Self::payment_form),
                      field("productId", &Self::product_id), field("subject", &Self::subject),
                      field("currency", &Self::currency)};
  }
};

struct BillingRequest {
  BillingRequestTexts texts;
  // None when absent or unreadable.
  std::optional<double> amount;
  int64_t points_to_deduct = 0;
};

BillingRequest read_billing_request(const Json& payload);

// The amount of a payment order: the payload's, else 9.9.
double payment_amount(const BillingRequest& request);
// The payload's subject, else "积分充值 ¥" and the amount with two decimals.
std::string payment_subject(const BillingRequest& request, double amount);

// Bodies of the order requests; a product id that is absent is null (and
// `product_id` of the generic order the empty text), an amount that is
// absent or not finite null.
Json page_pay_body(const BillingRequest& request);
Json wechat_native_body(const BillingRequest& request);
Json wechat_pay_native_body(double amount, const std::string& local_order_no);
Json generic_order_body(const BillingRequest& request);

}  // namespace zarvo
