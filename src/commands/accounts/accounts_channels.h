// The creator account channels: "accounts:health" (the Accounts API's
// description), "accounts:list" (the catalog in its order) and
// "accounts:get" (one account's detail).
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> accounts_health(AppState& state, const Json& payload);
Result<Json> accounts_list(AppState& state, const Json& payload);
Result<Json> accounts_get(AppState& state, const Json& payload);

}  // namespace zarvo
