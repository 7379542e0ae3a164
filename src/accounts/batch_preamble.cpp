// The shared preamble of the batches.
#include "accounts/batch_preamble.h"

#include "accounts/account_catalog.h"
#include "accounts/account_rules.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"

namespace zarvo {

Result<BatchStart> start_account_batch(AppState& state, const std::string& account_id, const BatchKind& kind,
                                       size_t item_count, const std::optional<std::string>& platform) {
  const std::string list(kind.list_key);
  if (is_blank(account_id)) return Error{"accountId 不能为空"};
  if (item_count == 0) return Error{list + " 不能为空"};
  if (item_count > 64) return Error{"单次 " + list + " batch 最多支持 64 条"};
  AccountCatalog catalog = read_account_catalog(state).value_or(AccountCatalog{});
  const AccountSummary* account = find_account(catalog, account_id);
  if (!account) return Error{kAccountMissing};
  BatchStart start;
  start.account = *account;
  if (kind.check_platform) ZARVO_TRY_STATUS(check_request_platform(platform, start.account.platform));
  ZARVO_TRY_ASSIGN(std::optional<HeldFolder> folder,
                   held_account_folder(state, start.account.platform, account_id, true));
  if (!folder) return Error{"账号目录无效"};
  start.folder = std::move(*folder);
  ZARVO_TRY_ASSIGN(start.items, start.folder.folder(list, true));
  start.now = now_millis_text();
  return start;
}

void set_default_member(Json& object, const char* key, const std::string& value) {
  if (object.is_object() && !object.contains(key)) object[key] = value;
}

}  // namespace zarvo
