// The official pricing table, read without a sign-in (a public request) and
// cached whole for the front end; start-up refreshes it after the bootstrap.
#include "app_state/settings_keys.h"
#include "commands/official/official_background_jobs.h"
#include "commands/official/official_settings_update.h"
#include "official_support/account_caches.h"
#include "official_support/official_api.h"

namespace zarvo {

namespace {

constexpr const char* kUnreadablePricing = "官方价格表接口返回了无法识别的数据结构";

bool is_pricing_table(const Json& payload) {
  if (!payload.is_object()) return false;
  auto groups = payload.find("groups");
  return groups != payload.end() && groups->is_array() && !groups->empty();
}

}  // namespace

Result<Json> refresh_official_pricing(AppState& state) {
  ZARVO_TRY_ASSIGN(const Json as_read, read_app_settings(state));
  Json settings = as_read;
  ZARVO_TRY_ASSIGN(Json reply, call_official_api_public(settings, "GET", "/models/pricing"));
  Json pricing = unwrap_response_data(reply);
  if (!is_pricing_table(pricing)) return Error{kUnreadablePricing};
  put_json_value_text(settings, settings_key::kOfficialPricing, pricing);
  // The table is the same for every account: no generation guard.
  ZARVO_TRY_STATUS(apply_official_settings_update(state, as_read, settings, "official-pricing-startup-refresh",
                                                  Json{{"pricing", pricing}}, std::nullopt));
  return pricing;
}

}  // namespace zarvo
