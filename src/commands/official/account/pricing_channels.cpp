// "zarvo-auth:pricing" (the cache alone) and "zarvo-auth:pricing-refresh".
#include "app_state/store_access.h"
#include "commands/official/account/account_channels.h"
#include "commands/official/official_background_jobs.h"
#include "official_support/account_caches.h"

namespace zarvo {

Result<Json> cached_pricing_reply(AppState& state, const Json&) {
  return with_store(state, [](const AppStore& store) {
    std::optional<Json> pricing = read_cached_pricing(store_settings(store));
    return Json{{"success", pricing.has_value()}, {"pricing", pricing ? *pricing : Json(nullptr)}, {"stale", true}};
  });
}

Result<Json> zarvo_auth_pricing_refresh(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(Json pricing, refresh_official_pricing(state));
  return Json{{"success", true}, {"pricing", pricing}, {"stale", false}};
}

}  // namespace zarvo
