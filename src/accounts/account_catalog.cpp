// The accounts root and the catalog file.
#include "accounts/account_catalog.h"

#include <system_error>

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "helpers/error_text.h"
#include "profile_learning/held_account_files.h"
#include "helpers/text_basics.h"
#include "accounts/account_rules.h"

namespace zarvo {

template struct Codec<AccountSummary>;
template struct Codec<AccountCatalog>;

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
constexpr const char* kCatalogFile = "catalog.json";

bool is_plain_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxFileNameBytes) return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// The catalog text: none when there is no file; a link there is refused.
Result<std::optional<std::string>> read_catalog_text(const HeldFolder& accounts) {
  return accounts.read_file(kCatalogFile, kMaxReadFileBytes);
}

}  // namespace

Result<fs::path> accounts_root(AppState& state) {
  // Made beneath the held workspace root: a link in its place is refused.
  ZARVO_TRY_ASSIGN(HeldFolder accounts, held_workspace_folder(state, "accounts"));
  return accounts.path();
}

Result<HeldFolder> held_accounts_root(AppState& state) { return held_workspace_folder(state, "accounts"); }

Result<fs::path> account_folder(AppState& state, const std::string& platform, const std::string& account_id) {
  if (!is_account_platform_id(platform)) return Error{kInvalidPlatform};
  if (!is_plain_name(account_id)) return Error{"账号目录无效"};
  ZARVO_TRY_ASSIGN(fs::path root, accounts_root(state));
  return root / platform / account_id;
}

Result<std::optional<HeldFolder>> held_account_folder(AppState& state, const std::string& platform,
                                                      const std::string& account_id, bool make) {
  if (!is_account_platform_id(platform)) return Error{kInvalidPlatform};
  if (!is_plain_name(account_id)) return Error{"账号目录无效"};
  ZARVO_TRY_ASSIGN(HeldFolder root, held_accounts_root(state));
  auto folder = root.folder(fs::path(platform) / account_id, make);
  if (!folder.ok() && folder.error_kind() == ErrorKind::NotFound) return std::optional<HeldFolder>();
  if (!folder.ok()) return std::move(folder).take_error();
  return std::optional<HeldFolder>(std::move(folder).value());
}

Result<AccountCatalog> read_account_catalog(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder accounts, held_accounts_root(state));
  ZARVO_TRY_ASSIGN(std::optional<std::string> text, read_catalog_text(accounts));
  AccountCatalog catalog;
  if (!text) return catalog;
  if (!is_valid_utf8(*text)) return Error{kNotUtf8};
  auto parsed = read_record_text<AccountCatalog>(*text);
  if (!parsed.ok()) return catalog;
  catalog = std::move(parsed).value();
  if (catalog.schema_version < 1) catalog.schema_version = 1;
  return catalog;
}

Status write_account_catalog(AppState& state, const AccountCatalog& catalog) {
  ZARVO_TRY_ASSIGN(HeldFolder accounts, held_accounts_root(state));
  // What stands there and does not read as a catalog is kept aside; a link
  // there is refused before anything is written.
  ZARVO_TRY_ASSIGN(std::optional<std::string> earlier, read_catalog_text(accounts));
  if (earlier && (!is_valid_utf8(*earlier) || !read_record_text<AccountCatalog>(*earlier).ok()))
    ZARVO_TRY_STATUS(move_account_file_aside(accounts, kCatalogFile));
  return accounts.write_file(kCatalogFile, record_text(catalog));
}

void upsert_account(AccountCatalog& catalog, const AccountSummary& summary) {
  if (catalog.schema_version <= 0) catalog.schema_version = 1;
  if (AccountSummary* known = find_account(catalog, summary.id)) {
    std::string created = known->created_at.empty() ? summary.created_at : known->created_at;
    *known = summary;
    known->created_at = std::move(created);
    return;
  }
  catalog.accounts.push_back(summary);
}

AccountSummary* find_account(AccountCatalog& catalog, const std::string& id) {
  for (AccountSummary& account : catalog.accounts)
    if (account.id == id) return &account;
  return nullptr;
}

const AccountSummary* find_account(const AccountCatalog& catalog, const std::string& id) {
  for (const AccountSummary& account : catalog.accounts)
    if (account.id == id) return &account;
  return nullptr;
}

Status with_accounts_writer(AppState& state, const std::function<Status()>& work) {
  // The root is resolved first: a cold workspace root cache reads the
  // settings under the store lock, which is never taken inside this one.
  ZARVO_TRY_STATUS(accounts_root(state));
  auto held = state.accounts_writer.with([&](int&) { return work(); });
  if (!held.ok()) return Error{held.error()};
  return std::move(held).value();
}

Status change_account_catalog(AppState& state, const std::function<Status(AccountCatalog&)>& change) {
  return with_accounts_writer(state, [&]() -> Status {
    ZARVO_TRY_ASSIGN(AccountCatalog catalog, read_account_catalog(state));
    ZARVO_TRY_STATUS(change(catalog));
    return write_account_catalog(state, catalog);
  });
}

}  // namespace zarvo
