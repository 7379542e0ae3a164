// The official account's billing channels: products, orders and their
// status, payments (a page-pay form opened by the system, a WeChat native
// payment's code) and the billed call records. Each reads a copy of the
// settings, asks the official service through the authorized request (paths
// tried in turn), keeps the orders and call records it learns in the
// settings caches and commits the copy with the auth generation the call
// came in with.
#pragma once

#include <cstdint>
#include <optional>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The failure of an order the service did not create; the service's last
// text follows.
inline constexpr const char* kOrderNotCreated = "订单创建失败：";
inline constexpr const char* kOrderNumberMissing = "缺少订单号";

using BillingGeneration = std::optional<uint64_t>;

Result<Json> zarvo_auth_products(AppState& state, const Json& payload, BillingGeneration generation);
Result<Json> official_billing_products(AppState& state, const Json& payload, BillingGeneration generation);
Result<Json> zarvo_auth_call_records(AppState& state, const Json& payload, BillingGeneration generation);
Result<Json> official_billing_list_calls(AppState& state, const Json& payload, BillingGeneration generation);
Result<Json> official_billing_list_orders(AppState& state, const Json& payload, BillingGeneration generation);
Result<Json> zarvo_auth_order_status(AppState& state, const Json& payload, BillingGeneration generation);
Result<Json> zarvo_auth_create_page_pay_order(AppState& state, const Json& payload, BillingGeneration generation);
Result<Json> zarvo_auth_create_wechat_native_order(AppState& state, const Json& payload, BillingGeneration generation);
Result<Json> official_billing_create_order(AppState& state, const Json& payload, BillingGeneration generation);
// Never fails: a refused form answers {"success": false, "error": …}.
Result<Json> zarvo_auth_open_payment_form(AppState& state, const Json& payload);

}  // namespace zarvo
