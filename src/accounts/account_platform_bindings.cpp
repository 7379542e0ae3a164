// The platform bindings and the Accounts API's description.
#include "accounts/account_platform_bindings.h"

#include <string_view>

#include "accounts/account_catalog.h"

namespace zarvo {

Json platform_account_bindings(const std::vector<AccountSummary>& accounts) {
  Json out = Json::object();
  for (std::string_view platform : {"xiaohongshu", "douyin", "bilibili"}) {
    const AccountSummary* chosen = nullptr;
    for (const AccountSummary& account : accounts)
      if (account.platform == platform && (!chosen || account.updated_at >= chosen->updated_at)) chosen = &account;
    if (!chosen) {
      out[std::string(platform)] = Json{{"bound", false},       {"id", nullptr},     {"platform", platform},
                                        {"profileId", nullptr}, {"source", nullptr}, {"username", nullptr}};
      continue;
    }
    out[std::string(platform)] =
        Json{{"bound", true},
             {"id", chosen->platform_user_id ? Json(*chosen->platform_user_id) : Json(nullptr)},
             {"platform", chosen->platform},
             {"profileId", chosen->id},
             {"source", "account_profile"},
             {"username", chosen->username}};
  }
  return out;
}

Json read_platform_account_bindings(AppState& state) {
  auto catalog = read_account_catalog(state);
  return platform_account_bindings(catalog.ok() ? catalog->accounts : std::vector<AccountSummary>{});
}

Result<Json> accounts_api_descriptor(AppState& state) {
  ZARVO_TRY_ASSIGN(AccountCatalog catalog, read_account_catalog(state));
  return Json{{"success", true},
              {"batchLimit", 64},
              {"accountCount", catalog.accounts.size()},
              {"platformAccounts", platform_account_bindings(catalog.accounts)},
              {"routes", Json{{"importSessions", "/api/accounts/import-sessions"},
                              {"postsBatch", "/api/accounts/{accountId}/posts/batch"},
                              {"commentsBatch", "/api/accounts/{accountId}/comments/batch"},
                              {"mediaBatch", "/api/accounts/{accountId}/media/batch"},
                              {"completeImportSession", "/api/accounts/import-sessions/{sessionId}/complete"}}}};
}

}  // namespace zarvo
