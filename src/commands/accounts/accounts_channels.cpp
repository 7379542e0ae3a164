// The creator account channels' bodies.
#include "commands/accounts/accounts_channels.h"

#include "accounts/account_catalog.h"
#include "accounts/account_detail.h"
#include "accounts/account_platform_bindings.h"

namespace zarvo {

Result<Json> accounts_health(AppState& state, const Json&) { return accounts_api_descriptor(state); }

Result<Json> accounts_list(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(AccountCatalog catalog, read_account_catalog(state));
  Json accounts = Json::array();
  for (const AccountSummary& account : catalog.accounts) accounts.push_back(record_to_value(account));
  return Json{{"accounts", std::move(accounts)}, {"success", true}};
}

Result<Json> accounts_get(AppState& state, const Json& payload) { return get_account_detail(state, payload); }

}  // namespace zarvo
