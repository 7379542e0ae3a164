// Deciding the start-up migration status, and its receipt file.
#include "startup_migration/startup_migration_status.h"

#include <sys/stat.h>

#include <system_error>
#include <vector>

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/folder_files.h"
#include "legacy_import/legacy_data_detection.h"
#include "startup_migration/legacy_manuscripts.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

std::string with_count(std::string_view before, uint64_t count, std::string_view after) {
  return std::string(before) + std::to_string(count) + std::string(after);
}

std::string markdown_found_message(uint64_t count) {
  return with_count("检测到 ", count, " 个旧版 Markdown 稿件，需要自动升级成稿件文件夹。");
}

bool receipt_matches(const StartupMigrationReceipt& receipt, const StartupMigrationFacts& facts) {
  return receipt.status == "completed" && receipt.version > 0 && receipt.legacy_db_path == facts.legacy_db_path &&
         receipt.source_fingerprint == facts.fingerprint;
}

bool failed_with_error(const std::optional<StartupMigrationReceipt>& receipt) {
  return receipt && receipt->status == "failed" && receipt->last_error.has_value();
}

}  // namespace

fs::path startup_migration_receipt_path(const fs::path& store_path) {
  fs::path folder = store_path.has_parent_path() ? store_path.parent_path() : fs::path(".");
  return folder / "migrations" / "db-import-v1.json";
}

Status write_startup_migration_receipt(const fs::path& store_path, const StartupMigrationReceipt& receipt) {
  fs::path file = startup_migration_receipt_path(store_path);
  ZARVO_TRY_STATUS(create_private_dirs(file.parent_path()));
  return write_file_atomic(file, record_text(receipt), 0600);
}

std::optional<StartupMigrationReceipt> read_startup_migration_receipt(const fs::path& store_path) {
  auto text = read_file_text(startup_migration_receipt_path(store_path));
  if (!text.ok()) return std::nullopt;
  auto receipt = read_record_text<StartupMigrationReceipt>(*text);
  if (!receipt.ok()) return std::nullopt;
  return std::move(receipt).value();
}

std::optional<std::string> legacy_db_fingerprint(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || info.st_mtim.tv_sec < 0) return std::nullopt;
  int64_t millis = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
  return path.string() + ":" + std::to_string(info.st_size) + ":" + std::to_string(millis);
}

std::string unfinished_migration_message(bool db_import, bool markdown_found) {
  if (db_import && markdown_found) return "上次启动迁移没有完成，可以重新开始数据库导入和稿件工程升级。";
  if (db_import) return "上次数据库导入没有完成，可以重新开始。";
  if (markdown_found) return "上次稿件工程升级没有完成，可以重新开始。";
  return "上次启动迁移没有完成，可以重新开始。";
}

StartupMigrationStatus decide_startup_migration_status(const StartupMigrationFacts& facts) {
  const uint64_t n = facts.markdown_count;
  StartupMigrationStatus status;
  status.legacy_db_path = facts.legacy_db_path;
  status.legacy_workspace_path = facts.legacy_workspace_path;
  status.workspace_path = facts.workspace_path;
  status.legacy_markdown_count = n;
  auto show = [&](std::string state, bool db, bool upgrade, std::optional<std::string> message) {
    status.status = std::move(state);
    status.needs_db_import = db;
    status.needs_project_upgrade = upgrade;
    status.should_show_modal = true;
    status.message = std::move(message);
  };
  if (!facts.legacy_db_path) {
    if (n > 0 && failed_with_error(facts.receipt)) {
      show("failed", false, true, unfinished_migration_message(false, true));
      status.error = facts.receipt->last_error;
    } else if (n > 0) {
      show("pending", false, true, markdown_found_message(n));
    }
    return status;
  }
  if (facts.receipt && receipt_matches(*facts.receipt, facts)) {
    if (n == 0) {
      status.status = "completed";
      status.message = "旧版数据库已经导入过，新版将直接使用当前数据。";
      status.progress = 1.0;
      status.imported_counts = facts.receipt->imported_counts;
    } else {
      show("pending", false, true, markdown_found_message(n));
    }
    return status;
  }
  if (failed_with_error(facts.receipt)) {
    show("failed", true, n > 0, unfinished_migration_message(true, n > 0));
    status.error = facts.receipt->last_error;
    return status;
  }
  show("pending", true, n > 0,
       n > 0 ? with_count("检测到旧版数据库，同时发现 ", n,
                          " 个旧版 Markdown 稿件。需要把数据库导入到新版状态，并把这些 `.md` 自动升级成稿件文件夹。")
             : "检测到旧版数据库，需要导入到新版数据格式。文件目录会继续直接使用旧版位置。");
  return status;
}

StartupMigrationStatus compute_startup_migration_status(const Json& settings, const std::string& active_space_id,
                                                        const fs::path& store_path) {
  StartupMigrationFacts facts;
  if (auto db = detect_legacy_data()) {
    facts.legacy_db_path = db->string();
    facts.fingerprint = legacy_db_fingerprint(*db);
  }
  if (fs::path home = home_dir(); !home.empty()) {
    std::error_code ec;
    if (fs::exists(home / ".zarvo" / "spaces" / "default", ec))
      facts.legacy_workspace_path = (home / ".zarvo").string();
  }
  facts.workspace_path = workspace_base_dir(settings).string();
  if (auto root = active_space_workspace_root(settings, active_space_id); root.ok()) {
    std::vector<LegacyMarkdownFile> files;
    // Counted beneath the folder held: a link in place of the manuscripts
    // folder, or of a folder inside, counts nothing of where it leads.
    const HeldFolder manuscripts = hold_folder_for_reads(*root / "manuscripts");
    if (collect_legacy_markdown_files(manuscripts, fs::path(), files).ok()) facts.markdown_count = files.size();
  }
  facts.receipt = read_startup_migration_receipt(store_path);
  return decide_startup_migration_status(facts);
}

}  // namespace zarvo
