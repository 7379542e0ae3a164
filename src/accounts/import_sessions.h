// Import sessions: a start names the account, makes its folders, writes
// "profile.json", opens a "running" session in "import-state.json", runs a
// first learning pass and enters the account in the catalog; a completion
// finds the account holding the session, records what the client reports
// and moves the account's learning on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "accounts/account_records.h"
#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

inline constexpr const char* kImportSessionMissing = "导入会话不存在";
inline constexpr const char* kUnnamedAccount = "未命名账号";

Result<Json> start_account_import_session(AppState& state, const AccountImportSessionRequest& request);

Result<Json> complete_account_import_session(AppState& state, const std::string& session_id,
                                             const AccountImportCompleteRequest& request);

// Sets "importedPostCount", "updatedAt" and the members of `extra` on the
// session named (else the active one, else every one). No file: nothing to
// do; a file that does not parse is left as it is.
Status update_import_state(const HeldFolder& account_folder, const std::optional<std::string>& session_id,
                           int64_t imported, const std::string& now, const std::optional<Json>& extra);

// {"id": the active space, "name": its name, else the id}.
Result<Json> describe_active_workspace(AppState& state);

}  // namespace zarvo
