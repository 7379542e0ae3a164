// The start-up migration's two records: the status the front end is shown
// (held in memory, recomputed at every start) and the receipt file that tells
// the next start what the last migration run did.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/record.h"

namespace zarvo {

// Every key is always written; an absent value is written as null.
struct StartupMigrationStatus {
  // "not-needed", "pending", "running", "completed" or "failed".
  std::string status = "not-needed";
  bool needs_db_import = false;
  bool needs_project_upgrade = false;
  bool should_show_modal = false;
  std::optional<std::string> legacy_db_path;
  std::optional<std::string> legacy_workspace_path;
  std::optional<std::string> workspace_path;
  std::optional<std::string> current_step;
  std::optional<std::string> message;
  std::optional<std::string> error;
  double progress = 0.0;
  std::optional<uint64_t> legacy_markdown_count;
  std::optional<Json> imported_counts;
  std::optional<Json> project_upgrade_counts;

  bool operator==(const StartupMigrationStatus&) const = default;

  static constexpr std::string_view record_name = "StartupMigrationStatus";
  template <class Self = StartupMigrationStatus>
  static constexpr auto record_fields() {
    return std::tuple{
        field("status", &Self::status),
        field("needsDbImport", &Self::needs_db_import),
        field("needsProjectUpgrade", &Self::needs_project_upgrade),
        field("shouldShowModal", &Self::should_show_modal),
        field("legacyDbPath", &Self::legacy_db_path),
        field("legacyWorkspacePath", &Self::legacy_workspace_path),
        field("workspacePath", &Self::workspace_path),
        field("currentStep", &Self::current_step),
        field("message", &Self::message),
        field("error", &Self::error),
        field("progress", &Self::progress, kNullAsNan),
        field("legacyMarkdownCount", &Self::legacy_markdown_count),
        field("importedCounts", &Self::imported_counts),
        field("projectUpgradeCounts", &Self::project_upgrade_counts),
    };
  }
};

// "migrations/db-import-v1.json" beside the store file. Every field defaults,
// so an array form may stop early; a key twice or a version that is no
// integer makes the file no receipt.
struct StartupMigrationReceipt {
  int64_t version = 0;
  // "running", "completed" or "failed".
  std::string status;
  std::optional<std::string> legacy_db_path;
  std::optional<std::string> source_fingerprint;
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
  std::optional<Json> imported_counts;
  std::optional<Json> project_upgrade_counts;
  std::optional<std::string> last_error;

  bool operator==(const StartupMigrationReceipt&) const = default;

  static constexpr std::string_view record_name = "StartupMigrationReceipt";
  static constexpr bool record_defaults = true;
  template <class Self = StartupMigrationReceipt>
  static constexpr auto record_fields() {
    return std::tuple{
        field("version", &Self::version),
        field("status", &Self::status),
        field("legacyDbPath", &Self::legacy_db_path),
        field("sourceFingerprint", &Self::source_fingerprint),
        field("startedAt", &Self::started_at),
        field("completedAt", &Self::completed_at),
        field("importedCounts", &Self::imported_counts),
        field("projectUpgradeCounts", &Self::project_upgrade_counts),
        field("lastError", &Self::last_error),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<StartupMigrationStatus>;
extern template struct Codec<StartupMigrationReceipt>;

}  // namespace zarvo
