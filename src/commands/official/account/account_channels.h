// The official account router's own channels: the sign-in state, the points,
// the cached and refreshed pricing and the account summary.
#pragma once

#include <cstdint>
#include <optional>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "auth:get-state": the auth runtime's snapshot as its writer writes it; the
// runtime's initial state when its lock cannot be taken.
Result<Json> auth_get_state(AppState& state, const Json& payload);
// "zarvo-auth:points": {"success", "points", "stale", "error"}; the update is
// dropped when the generation read as the call came in moved on.
Result<Json> zarvo_auth_points(AppState& state, const Json& payload, std::optional<uint64_t> generation);
// "zarvo-auth:pricing": the cached pricing under the store lock, no request;
// {"success": pricing found, "pricing": it or null, "stale": true}.
Result<Json> cached_pricing_reply(AppState& state, const Json& payload = nullptr);
// "zarvo-auth:pricing-refresh": {"success": true, "pricing", "stale": false}.
Result<Json> zarvo_auth_pricing_refresh(AppState& state, const Json& payload);
// "official:account:summary": the service's "/account" (else "/me") answer,
// or the summary built from the cached account data.
Result<Json> official_account_summary(AppState& state, const Json& payload, std::optional<uint64_t> generation);

}  // namespace zarvo
