// Whether the earlier product's data must be brought over at this start: the
// status record the migration dialog is driven by, and the receipt of the
// last migration run ("migrations/db-import-v1.json" beside the store file),
// which keeps an imported database from being imported again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app_state/startup_migration_records.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

std::filesystem::path startup_migration_receipt_path(const std::filesystem::path& store_path);
// Written whole (temporary file, fsync, rename), the folder created first.
Status write_startup_migration_receipt(const std::filesystem::path& store_path, const StartupMigrationReceipt& receipt);
// None when missing, unreadable or not a receipt.
std::optional<StartupMigrationReceipt> read_startup_migration_receipt(const std::filesystem::path& store_path);

// "<path>:<length>:<modification time in ms>", or none when the file cannot
// be looked at or was modified before 1970.
std::optional<std::string> legacy_db_fingerprint(const std::filesystem::path& path);
// What the dialog says after a run that did not finish.
std::string unfinished_migration_message(bool db_import, bool markdown_found);

// What start-up found, the inputs of the decision.
struct StartupMigrationFacts {
  std::optional<std::string> legacy_db_path;
  // Of the legacy database, when there is one.
  std::optional<std::string> fingerprint;
  std::optional<std::string> legacy_workspace_path;
  std::optional<std::string> workspace_path;
  uint64_t markdown_count = 0;
  std::optional<StartupMigrationReceipt> receipt;
};

// The status for these facts (the decision table; nothing is read).
StartupMigrationStatus decide_startup_migration_status(const StartupMigrationFacts& facts);

// Gathers the facts (legacy database, "~/.zarvo" with its default space, the
// workspace base, the loose Markdown files of the active space, the receipt)
// and decides. Never fails: what cannot be read counts as not found.
StartupMigrationStatus compute_startup_migration_status(const Json& settings, const std::string& active_space_id,
                                                        const std::filesystem::path& store_path);

}  // namespace zarvo
