// The one-account catalog of the account reads' tests.
#include "support/one_account_catalog.h"

namespace zarvo::testing {

AccountCatalog one_account_catalog() {
  AccountSummary account;
  account.id = "acc1";
  account.platform = "xiaohongshu";
  account.username = "小鹿";
  account.updated_at = "100";
  AccountCatalog catalog;
  catalog.accounts = {account};
  return catalog;
}

}  // namespace zarvo::testing
