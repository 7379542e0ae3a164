// The accounts root ("accounts" of the workspace root), the account folders
// below it and the catalog "catalog.json": its reading, its writing (an
// unreadable file is moved aside first, never replaced), the upsert of one
// account and the locked read-change-write cycle every writer goes through.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "accounts/account_records.h"
#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

extern template struct Codec<AccountSummary>;
extern template struct Codec<AccountCatalog>;

inline constexpr const char* kAccountMissing = "账号档案不存在";

// "accounts" of the current workspace root, created with its parents.
Result<std::filesystem::path> accounts_root(AppState& state);

// The accounts root held open beneath the held workspace root (made where
// missing): a link in its place is refused.
Result<HeldFolder> held_accounts_root(AppState& state);

// The accounts root, the platform id and the account id joined; creates
// nothing below the root (for what is shown and read). Only a well-formed platform id and an id that is
// one plain file name (no "/", NUL, "." or "..") make a folder.
Result<std::filesystem::path> account_folder(AppState& state, const std::string& platform,
                                             const std::string& account_id);

// The account folder held open beneath the accounts root, the same names
// checked first: with `make`, made where missing; without, none when it is
// not there. A link in place of the platform's or the account's folder is
// refused with its reason, never followed.
Result<std::optional<HeldFolder>> held_account_folder(AppState& state, const std::string& platform,
                                                      const std::string& account_id, bool make);

// The catalog: empty (version 1) when the file is missing or does not parse;
// the system's error text when it cannot be read, "stream did not contain
// valid UTF-8" for other bytes. A version below 1 reads as 1.
Result<AccountCatalog> read_account_catalog(AppState& state);

// Writes the whole catalog (temporary file, fsync, rename). A file there
// that does not read as a catalog is first moved aside as
// "catalog.json.corrupt-<ms>".
Status write_account_catalog(AppState& state, const AccountCatalog& catalog);

// The summary replaces the entry with its id (keeping its place and an
// earlier non-empty createdAt) or is appended; a version of 0 or less
// becomes 1.
void upsert_account(AccountCatalog& catalog, const AccountSummary& summary);

// The first entry with this id, byte for byte.
AccountSummary* find_account(AccountCatalog& catalog, const std::string& id);
const AccountSummary* find_account(const AccountCatalog& catalog, const std::string& id);

// Runs `work` while holding the accounts writer lock ("accounts lock 已损坏"
// when broken).
Status with_accounts_writer(AppState& state, const std::function<Status()>& work);

// Under the accounts writer lock: reads the catalog, hands it to `change`
// and writes it back when `change` succeeds.
Status change_account_catalog(AppState& state, const std::function<Status(AccountCatalog&)>& change);

}  // namespace zarvo
