// Which of the three main platforms ("xiaohongshu", "douyin", "bilibili")
// already have an imported account bound, and the Accounts API's
// description that "accounts:health" and GET "/api/accounts" answer.
#pragma once

#include <vector>

#include "accounts/account_records.h"
#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// One entry per platform: the account with the greatest updatedAt (of equal
// ones the later in the catalog), else the unbound entry.
Json platform_account_bindings(const std::vector<AccountSummary>& accounts);

// The bindings of the catalog's accounts; all unbound when it cannot be read.
Json read_platform_account_bindings(AppState& state);

// {"success", "batchLimit": 64, "accountCount", "platformAccounts", "routes"}.
Result<Json> accounts_api_descriptor(AppState& state);

}  // namespace zarvo
