// The billing channels. A request counts as answered only with a status in
// 2xx and no "success": false; the paths of a channel are tried in turn and
// the last refusal's text is kept. An order the service did not create is a
// failure the person sees, never a local order that nothing can pay.
#include "commands/official/billing/billing_channels.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app_state/settings_keys.h"
#include "commands/official/billing/billing_request.h"
#include "commands/official/billing/payment_form.h"
#include "commands/official/official_records.h"
#include "commands/official/official_refresh.h"
#include "commands/official/official_settings_update.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/time_ids.h"
#include "http_utils/http_helpers.h"
#include "official_support/account_caches.h"
#include "official_support/billing_fallbacks.h"
#include "official_support/official_api.h"
#include "official_support/official_realm.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

struct BillingCall {
  std::string path;
  std::optional<Json> body;
};

// The first answer of the calls tried in order, or the last refusal's text.
struct BillingAnswer {
  std::optional<Json> body;
  std::string error;
};

bool is_answer(const OfficialApiReply& reply) {
  if (reply.status < 200 || reply.status > 299) return false;
  const Json* success = find_member(reply.body, "success");
  return !(success && success->is_boolean() && !success->get<bool>());
}

std::string refusal_text(const OfficialApiReply& reply) {
  return extract_error_message(static_cast<uint16_t>(std::clamp(reply.status, 0, 65535)), reply.body).message;
}

BillingAnswer try_calls(AppState& state, Json& settings, std::string_view method, const std::vector<BillingCall>& calls,
                        bool preflight, BillingGeneration generation) {
  BillingAnswer answer;
  for (const BillingCall& call : calls) {
    auto reply =
        official_request_with_refresh_reply(state, settings, method, call.path, call.body, preflight, generation);
    if (!reply.ok()) {
      answer.error = reply.error();
      continue;
    }
    if (is_answer(*reply)) {
      answer.body = std::move(reply->body);
      return answer;
    }
    answer.error = refusal_text(*reply);
  }
  return answer;
}

std::vector<BillingCall> gets(std::initializer_list<std::string> paths) {
  std::vector<BillingCall> calls;
  for (const std::string& path : paths) calls.push_back({path, std::nullopt});
  return calls;
}

Json refused(std::string error) { return Json{{"success", false}, {"error", std::move(error)}}; }

Result<Json> products(AppState& state, std::initializer_list<std::string> paths, std::string_view source,
                      BillingGeneration generation) {
  ZARVO_TRY_ASSIGN(Json as_read, read_app_settings(state));
  Json settings = as_read;
  BillingAnswer answer = try_calls(state, settings, "GET", gets(paths), true, generation);
  std::vector<Json> list;
  if (answer.body)
    if (auto items = extract_list_items(*answer.body); items && !items->empty()) list = std::move(*items);
  // The service listed none (or could not be asked): the built-in list,
  // marked as such so the window does not offer it as the service's own.
  const bool fallback = list.empty();
  if (fallback) list = default_billing_products();
  ZARVO_TRY_STATUS(apply_official_settings_update(state, as_read, settings, source, std::nullopt, generation));
  return Json{{"success", true}, {"products", std::move(list)}, {"fallback", fallback}};
}

// Whose a cached order is: the service it was made on and the account
// signed in there. Kept with the order ("zarvoOwner"), so the orders made on
// one service or account are never listed as another's.
constexpr const char* kOrderOwner = "zarvoOwner";

Json order_owner(const Json& settings) {
  std::string account;
  if (std::optional<Json> session = load_auth_session(settings)) {
    const Json* user = find_member(*session, "user");
    const Json* id = user && user->is_object() ? find_member(*user, "id") : nullptr;
    if (id && id->is_string()) account = id->get<std::string>();
    else if (id && id->is_number()) account = id->dump();
  }
  return Json{{"service", trim_trailing_slashes(trim_text(resolve_official_base_url(settings)))}, {"account", account}};
}

Json owned_order(const Json& order, const Json& owner) {
  Json copy = order;
  if (copy.is_object()) copy[kOrderOwner] = owner;
  return copy;
}

// The order's place in the cache: the element of the same trade number is
// replaced where it stands (keeping whose it is), else the order goes to
// the front as this account's.
void put_order_in_cache(Json& settings, const Json& order) {
  const std::optional<std::string> number = order_trade_no(order);
  if (!number) return;
  std::vector<Json> cache = read_json_list_setting(settings, settings_key::kAuthOrders);
  auto same =
      std::find_if(cache.begin(), cache.end(), [&](const Json& cached) { return order_trade_no(cached) == number; });
  if (same != cache.end()) {
    const Json* owner = find_member(*same, kOrderOwner);
    *same = owned_order(order, owner ? *owner : Json(nullptr));
  } else {
    cache.insert(cache.begin(), owned_order(order, order_owner(settings)));
  }
  put_json_list_text(settings, settings_key::kAuthOrders, cache);
}

void add_order_in_front(Json& settings, const Json& order) {
  std::vector<Json> cache = read_json_list_setting(settings, settings_key::kAuthOrders);
  cache.insert(cache.begin(), owned_order(order, order_owner(settings)));
  put_json_list_text(settings, settings_key::kAuthOrders, cache);
}

// The cached orders made on this service for this account (an order kept
// without its owner, from before owners were kept, is nobody's here).
std::vector<Json> own_cached_orders(const Json& settings) {
  const Json owner = order_owner(settings);
  std::vector<Json> own;
  for (const Json& cached : read_json_list_setting(settings, settings_key::kAuthOrders)) {
    const Json* whose = find_member(cached, kOrderOwner);
    if (whose && *whose == owner) own.push_back(cached);
  }
  return own;
}

// Creates an order at the first path that takes it; a created order is in
// the cache (when `cached`) once the settings are stored.
Result<Json> create_order(AppState& state, const std::vector<BillingCall>& calls, bool preflight, bool unwrap,
                          bool cached, std::string_view source, BillingGeneration generation) {
  ZARVO_TRY_ASSIGN(Json as_read, read_app_settings(state));
  Json settings = as_read;
  BillingAnswer answer = try_calls(state, settings, "POST", calls, preflight, generation);
  if (!answer.body) {
    // A session renewed on the way was stored by the renewal itself.
    return refused(kOrderNotCreated + answer.error);
  }
  Json order = unwrap ? unwrap_response_data(*answer.body) : std::move(*answer.body);
  // Added to the stored list under the store lock: orders made together
  // each keep their place.
  StoredSettingsEdit add;
  if (cached) add = [&](Json& stored) { add_order_in_front(stored, order); };
  ZARVO_TRY_STATUS(apply_official_settings_update(state, as_read, settings, source, std::nullopt, generation, add));
  return Json{{"success", true}, {"order", std::move(order)}};
}

}  // namespace

Result<Json> zarvo_auth_products(AppState& state, const Json&, BillingGeneration generation) {
  return products(state, {"/payments/products", "/billing/products", "/products"}, "official-products", generation);
}

Result<Json> official_billing_products(AppState& state, const Json&, BillingGeneration generation) {
  return products(state, {"/billing/products", "/products"}, "official-billing-products", generation);
}

Result<Json> zarvo_auth_call_records(AppState& state, const Json&, BillingGeneration generation) {
  ZARVO_TRY_ASSIGN(Json as_read, read_app_settings(state));
  Json settings = as_read;
  std::vector<Json> cached = normalize_call_records(read_json_list_setting(settings, settings_key::kAuthCallRecords));
  auto fetched = fetch_official_call_records(state, settings, generation);
  if (fetched.ok()) put_json_list_text(settings, settings_key::kAuthCallRecords, *fetched);
  ZARVO_TRY_STATUS(
      apply_official_settings_update(state, as_read, settings, "official-call-records", std::nullopt, generation));
  if (fetched.ok()) return Json{{"success", true}, {"records", std::move(*fetched)}};
  const bool any = !cached.empty();
  return Json{{"success", any}, {"records", std::move(cached)}, {"error", fetched.error()}};
}

Result<Json> official_billing_list_calls(AppState& state, const Json&, BillingGeneration generation) {
  ZARVO_TRY_ASSIGN(Json as_read, read_app_settings(state));
  Json settings = as_read;
  auto fetched = fetch_official_call_records(state, settings, generation);
  ZARVO_TRY_STATUS(apply_official_settings_update(state, as_read, settings, "official-billing-list-calls", std::nullopt,
                                                  generation));
  if (fetched.ok()) return Json{{"success", true}, {"records", std::move(*fetched)}};
  return Json{{"success", false}, {"records", Json::array()}, {"error", fetched.error()}};
}

Result<Json> official_billing_list_orders(AppState& state, const Json&, BillingGeneration generation) {
  ZARVO_TRY_ASSIGN(Json as_read, read_app_settings(state));
  Json settings = as_read;
  BillingAnswer answer = try_calls(state, settings, "GET", gets({"/billing/orders", "/orders"}), true, generation);
  std::vector<Json> orders;
  if (answer.body)
    if (auto items = extract_list_items(*answer.body)) orders = std::move(*items);
  ZARVO_TRY_STATUS(apply_official_settings_update(state, as_read, settings, "official-billing-list-orders",
                                                  std::nullopt, generation));
  // No path gave a list: an empty list, said to be none of the service's
  // ("listed": false, with why), and the orders this device made on this
  // service for this account beside it (never those of another).
  if (!answer.body)
    return Json{{"success", true},
                {"orders", Json::array()},
                {"listed", false},
                {"error", answer.error},
                {"cachedOrders", own_cached_orders(settings)}};
  return Json{{"success", true}, {"orders", std::move(orders)}};
}

Result<Json> zarvo_auth_order_status(AppState& state, const Json& payload, BillingGeneration generation) {
  const std::string number = read_billing_request(payload).texts.out_trade_no.value_or("");
  if (number.empty()) return refused(kOrderNumberMissing);
  ZARVO_TRY_ASSIGN(Json as_read, read_app_settings(state));
  Json settings = as_read;
  const std::string n = percent_encode(number);
  BillingAnswer answer =
      try_calls(state, settings, "GET",
                gets({"/payments/orders/status?out_trade_no=" + n, "/payments/orders/" + n,
                      "/billing/orders/status?out_trade_no=" + n, "/billing/orders/" + n, "/orders/" + n}),
                true, generation);
  // An order's state comes only from the service: the cached list is kept
  // for the window's history and a copy of it (which any settings save may
  // have written) never answers "paid" while the service is unreachable.
  std::optional<Json> order;
  if (answer.body) order = unwrap_response_data(*answer.body);
  StoredSettingsEdit put;
  if (order) put = [&](Json& stored) { put_order_in_cache(stored, *order); };
  ZARVO_TRY_STATUS(
      apply_official_settings_update(state, as_read, settings, "official-order-status", std::nullopt, generation, put));
  if (!order) return refused(answer.error);
  return Json{{"success", true}, {"order", std::move(*order)}};
}

Result<Json> zarvo_auth_create_page_pay_order(AppState& state, const Json& payload, BillingGeneration generation) {
  const BillingRequest request = read_billing_request(payload);
  return create_order(state, {{"/payments/orders/page-pay", page_pay_body(request)}}, false, true, true,
                      "official-order-create", generation);
}

Result<Json> zarvo_auth_create_wechat_native_order(AppState& state, const Json& payload, BillingGeneration generation) {
  const BillingRequest request = read_billing_request(payload);
  // The second path names the order by a number of our own, taken before any request.
  const std::string local_number = "wxpay-" + std::to_string(std::max<int64_t>(now_millis(), 0));
  return create_order(state,
                      {{"/payments/orders/wechat-native", wechat_native_body(request)},
                       {"/wechat/pay/native", wechat_pay_native_body(payment_amount(request), local_number)}},
                      true, true, true, "official-wechat-order-create", generation);
}

Result<Json> official_billing_create_order(AppState& state, const Json& payload, BillingGeneration generation) {
  const Json body = generic_order_body(read_billing_request(payload));
  return create_order(state, {{"/billing/orders", body}, {"/orders", body}}, true, false, false,
                      "official-billing-create-order", generation);
}

Result<Json> zarvo_auth_open_payment_form(AppState& state, const Json& payload) {
  const std::string form = read_billing_request(payload).texts.payment_form.value_or("");
  auto opened = open_payment_form(form, state.store_path.parent_path());
  if (!opened.ok()) return refused(opened.error());
  return Json{{"success", true}, {"opened", *opened}};
}

}  // namespace zarvo
