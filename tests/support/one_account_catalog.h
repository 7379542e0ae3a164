// The accounts catalog of one creator account, "acc1" on "xiaohongshu", as
// the tests of the account's reads plant it in the workspace.
#pragma once

#include "accounts/account_records.h"

namespace zarvo::testing {

AccountCatalog one_account_catalog();

}  // namespace zarvo::testing
