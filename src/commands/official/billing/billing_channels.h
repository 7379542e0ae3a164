// The official account's billing channels (products, orders, payments and the
// billed call records). Billing is not part of this build: every billing
// channel answers that plainly and nothing reaches the official service.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kOfficialBillingNotAvailable = "official billing not available";

// The body of each billing channel until billing is built.
Result<Json> official_billing_not_available(AppState& state, const Json& payload);

}  // namespace zarvo
