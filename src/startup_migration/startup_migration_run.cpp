// The start-up migration run.
#include "startup_migration/startup_migration_run.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/session_record_marks.h"
#include "app_state/store_save.h"
#include "app_state/workspace.h"
#include "core/runtime.h"
#include "events/event_sink.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "legacy_import/legacy_data_detection.h"
#include "legacy_import/legacy_database_import.h"
#include "auth/auth_migration.h"
#include "scheduler/job_definitions.h"
#include "startup_migration/legacy_manuscripts.h"
#include "startup_migration/startup_migration_status.h"
#include "startup_migration/workspace_compatibility.h"
#include "workspace/space_events.h"
#include "workspace/workspace_snapshot.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStatusEvent = "app:startup-migration-status";

// The event payload lists the members in their declared order.
void announce_status(const StartupMigrationStatus& status) {
  std::string text;
  Codec<StartupMigrationStatus>::write_compact(text, status);
  emit_event_text(kStatusEvent, text);
}

// Changes the status under its lock, then emits the copy (never under the lock).
Result<StartupMigrationStatus> update_status(AppState& state,
                                             const std::function<void(StartupMigrationStatus&)>& edit) {
  ZARVO_TRY_ASSIGN(StartupMigrationStatus copy, state.startup_migration.with([&](StartupMigrationStatus& status) {
    edit(status);
    return status;
  }));
  announce_status(copy);
  return copy;
}

Status stage(AppState& state, const char* step, const char* message, double progress) {
  auto updated = update_status(state, [&](StartupMigrationStatus& status) {
    status.current_step = step;
    status.message = message;
    status.progress = progress;
  });
  if (!updated.ok()) return std::move(updated).take_error();
  return ok_status();
}

int64_t count_member(const std::optional<Json>& counts, const char* key) {
  if (!counts) return 0;
  const Json* value = find_member(*counts, key);
  return value && value->is_number_integer() && value->get<int64_t>() >= 0 ? value->get<int64_t>() : 0;
}

// Both upgrades' counts as one.
Json add_counts(const Json& a, const Json& b) {
  Json sum = Json::object();
  for (const char* key : {"found", "upgraded", "skipped"}) sum[key] = count_member(a, key) + count_member(b, key);
  return sum;
}

struct RunNeeds {
  bool db_import = false;
  bool upgrade = false;
  std::optional<std::string> legacy_db_path;
};

// What the live store looks like after the apply: its settings and active
// space, for the workspace root.
struct Applied {
  Json settings;
  std::string active_space_id;
};

// Applies the import and the settings steps in one store-lock section. The
// steps that can fail run first on copies taken in that section, so a failure
// leaves the store as it was and a change made before it is kept.
Result<Applied> apply_to_store(AppState& state, const std::optional<LegacyImportData>& data) {
  auto outcome = change_store(state, [&](AppStore& store) -> StoreChange<Result<Applied>> {
    Applied applied{store_settings(store), store_active_space_id(store)};
    if (data) {
      merge_legacy_settings(applied.settings, applied.active_space_id, *data);
      if (Status moved = migrate_auth_state(state.store_path, applied.settings); !moved.ok())
        return {std::move(moved).take_error(), false};
    }
    if (Status pinned = ensure_workspace_compatibility(applied.settings); !pinned.ok())
      return {std::move(pinned).take_error(), false};
    store_settings(store) = applied.settings;
    store_active_space_id(store) = applied.active_space_id;
    if (data) apply_legacy_records(store, *data);
    sync_job_definitions(store);
    applied.active_space_id = store_active_space_id(store);
    return {std::move(applied), true};
  });
  if (!outcome.ok()) return std::move(outcome).take_error();
  return std::move(outcome).value();
}

// The active space's folders read into the store; imported memories survive
// a folder that holds none.
Status reload_active_space(AppState& state, const fs::path& root) {
  WorkspaceSnapshot snapshot = load_workspace_snapshot(state, root);
  if (snapshot.memories.empty()) {
    ZARVO_TRY_ASSIGN(snapshot.memories,
                     with_store(state, [](const AppStore& store) { return store_list<UserMemoryRecord>(store); }));
  }
  return switch_active_space(state, std::move(snapshot));
}

// The migrated state written whole, every session's files with it, by the
// store's own writer: a whole file written beside it would drop what the
// writer had put in the journal after the copy was taken.
Status save_store(AppState& state) {
  ZARVO_TRY_STATUS(change_store(state, [](AppStore& store) {
    mark_all_sessions_changed(store);
    return ok_status();
  }));
  return wait_for_store_saved(state, kTypedChangeSaveLimit);
}

StartupMigrationReceipt running_receipt(const RunNeeds& needs) {
  StartupMigrationReceipt receipt;
  receipt.version = 2;
  receipt.status = "running";
  receipt.legacy_db_path = needs.legacy_db_path;
  if (needs.legacy_db_path) receipt.source_fingerprint = legacy_db_fingerprint(*needs.legacy_db_path);
  receipt.started_at = now_millis_text();
  return receipt;
}

// The legacy manuscripts of the space root `root` upgraded beneath it held:
// the active space's held root when it is this one, else the root (stored by
// its real path) opened from "/" with no link on the way; a root that is not
// there holds none.
Result<Json> upgrade_space_manuscripts(AppState& state, const fs::path& root) {
  Result<HeldFolder> held = held_workspace_root(state);
  if (!held.ok() || !paths_equal_normalized(held->path(), root)) held = HeldFolder::open_real(root);
  if (!held.ok() && held.error_kind() == ErrorKind::NotFound)
    return Json{{"found", 0}, {"upgraded", 0}, {"skipped", 0}};
  if (!held.ok()) return std::move(held).take_error();
  return upgrade_legacy_manuscripts(*held);
}

Status run_steps(AppState& state, const RunNeeds& needs) {
  if (!needs.db_import && !needs.upgrade) return Error{"startup migration is not needed"};
  if (needs.db_import && !needs.legacy_db_path) return Error{"legacy db path is unavailable"};
  StartupMigrationReceipt receipt = running_receipt(needs);
  ZARVO_TRY_STATUS(write_startup_migration_receipt(state.store_path, receipt));
  auto prepared = update_status(state, [&](StartupMigrationStatus& status) {
    status.current_step = "准备迁移";
    status.message = needs.db_import ? "正在准备数据库导入和工程文件升级。" : "正在准备旧稿件工程升级。";
    status.progress = 0.05;
    status.should_show_modal = true;
    status.error.reset();
    status.imported_counts.reset();
    status.project_upgrade_counts.reset();
  });
  if (!prepared.ok()) return std::move(prepared).take_error();

  // The root whose manuscripts start-up counted.
  ZARVO_TRY_ASSIGN(auto before, read_settings_and_active_space(state));
  auto counted_root = active_space_workspace_root(before.first, before.second);

  std::optional<LegacyImportData> data;
  if (needs.db_import) {
    ZARVO_TRY_STATUS(stage(state, "导入数据库记录", "正在导入设置、空间、聊天记录和历史数据。", 0.28));
    auto db = detect_legacy_data();
    if (!db) return Error{"legacy database not found"};
    ZARVO_TRY_ASSIGN(data, read_legacy_import(*db));
    ZARVO_TRY_STATUS(stage(state, "同步认证与空间数据", "正在整理新版运行所需的状态。", 0.58));
  } else {
    ZARVO_TRY_STATUS(stage(state, "检查当前工作区", "正在确认当前工作区与稿件目录。", 0.24));
  }
  ZARVO_TRY_ASSIGN(Applied applied, apply_to_store(state, data));
  ZARVO_TRY_ASSIGN(fs::path root, active_space_workspace_root(applied.settings, applied.active_space_id));
  if (data) ZARVO_TRY_STATUS(reload_active_space(state, root));

  std::optional<Json> upgrade_counts;
  if (needs.upgrade) {
    ZARVO_TRY_STATUS(
        stage(state, "升级工程文件", "正在把旧 `.md` 稿件升级成稿件文件夹。", needs.db_import ? 0.78 : 0.62));
    ZARVO_TRY_ASSIGN(Json counts, upgrade_space_manuscripts(state, root));
    // The import may have made another space active than the one counted.
    if (counted_root.ok() && !paths_equal_normalized(*counted_root, root)) {
      ZARVO_TRY_ASSIGN(Json counted, upgrade_space_manuscripts(state, *counted_root));
      counts = add_counts(counts, counted);
    }
    upgrade_counts = counts;
    auto recorded = update_status(state, [&](StartupMigrationStatus& status) {
      status.legacy_markdown_count = 0;
      status.project_upgrade_counts = counts;
    });
    if (!recorded.ok()) return std::move(recorded).take_error();
  }

  ZARVO_TRY_STATUS(stage(state, "保存新版数据", "正在写入迁移后的状态。", 0.9));
  ZARVO_TRY_STATUS(save_store(state));
  ZARVO_TRY_STATUS(refresh_workspace_root(state, applied.settings, applied.active_space_id));

  receipt.status = "completed";
  receipt.completed_at = now_millis_text();
  if (needs.db_import) {
    ZARVO_TRY_ASSIGN(receipt.imported_counts, count_migrated_records(state));
  }
  receipt.project_upgrade_counts = upgrade_counts;
  ZARVO_TRY_STATUS(write_startup_migration_receipt(state.store_path, receipt));
  std::string message = migration_completion_message(receipt.imported_counts, receipt.project_upgrade_counts);
  auto done = update_status(state, [&](StartupMigrationStatus& status) {
    status.status = "completed";
    status.needs_db_import = false;
    status.needs_project_upgrade = false;
    status.should_show_modal = true;
    status.current_step = "迁移完成";
    status.message = message;
    status.error.reset();
    status.progress = 1.0;
    status.legacy_markdown_count = 0;
    status.imported_counts = receipt.imported_counts;
    status.project_upgrade_counts = receipt.project_upgrade_counts;
  });
  if (!done.ok()) return std::move(done).take_error();
  emit_space_changed(applied.active_space_id);
  emit_event("settings:updated", Json{{"updatedAt", now_millis_text()}});
  return ok_status();
}

void fail_run(AppState& state, const std::string& error) {
  auto path = state.startup_migration.with([](StartupMigrationStatus& status) { return status.legacy_db_path; });
  StartupMigrationReceipt receipt;
  receipt.version = 2;
  receipt.status = "failed";
  if (path.ok()) receipt.legacy_db_path = *path;
  if (receipt.legacy_db_path) receipt.source_fingerprint = legacy_db_fingerprint(*receipt.legacy_db_path);
  receipt.started_at = now_millis_text();
  receipt.last_error = error;
  (void)write_startup_migration_receipt(state.store_path, receipt);
  (void)update_status(state, [&](StartupMigrationStatus& status) {
    status.status = "failed";
    status.should_show_modal = true;
    status.current_step = "迁移失败";
    status.message = unfinished_migration_message(status.needs_db_import, status.legacy_markdown_count.value_or(0) > 0);
    status.error = error;
    status.progress = 0;
  });
}

}  // namespace

Result<Json> start_startup_migration(AppState& state) {
  bool started = false;
  ZARVO_TRY_ASSIGN(StartupMigrationStatus copy, state.startup_migration.with([&](StartupMigrationStatus& status) {
    if (status.status != "running" && (status.needs_db_import || status.needs_project_upgrade)) {
      status.status = "running";
      status.error.reset();
      status.current_step = "准备迁移";
      status.message = status.needs_db_import ? "正在启动数据库导入和稿件工程升级。" : "正在启动旧稿件工程升级。";
      status.progress = 0.02;
      started = true;
    }
    return status;
  }));
  announce_status(copy);
  if (started) spawn_blocking_in(state.detached_work, [&state] { run_startup_migration(state); });
  return record_to_value(copy);
}

void run_startup_migration(AppState& state) {
  auto needs = state.startup_migration.with([](StartupMigrationStatus& status) {
    return RunNeeds{status.needs_db_import, status.needs_project_upgrade, status.legacy_db_path};
  });
  Status outcome = needs.ok() ? run_steps(state, *needs) : Status(std::move(needs).take_error());
  if (!outcome.ok()) fail_run(state, outcome.error());
}

Result<Json> count_migrated_records(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    return Json{{"chatSessions", store_list<ChatSessionRecord>(std::as_const(store)).size()},
                {"chatMessages", store_list<ChatMessageRecord>(std::as_const(store)).size()},
                {"spaces", store_list<SpaceRecord>(store).size()},
                {"transcriptRecords", store_list<SessionTranscriptRecord>(std::as_const(store)).size()},
                {"checkpoints", store_list<SessionCheckpointRecord>(std::as_const(store)).size()},
                {"toolResults", store_list<SessionToolResultRecord>(std::as_const(store)).size()},
                {"wanderHistory", store_list<WanderHistoryRecord>(store).size()},
                {"memories", store_list<UserMemoryRecord>(store).size()},
                {"archiveProfiles", store_list<ArchiveProfileRecord>(store).size()},
                {"archiveSamples", store_list<ArchiveSampleRecord>(store).size()}};
  });
}

std::string migration_completion_message(const std::optional<Json>& imported_counts,
                                         const std::optional<Json>& project_upgrade_counts) {
  const int64_t upgraded = count_member(project_upgrade_counts, "upgraded");
  const int64_t skipped = count_member(project_upgrade_counts, "skipped");
  if (upgraded == 0 && skipped == 0)
    return imported_counts ? "旧版数据库已经导入完成。文件目录仍然保留在原来的位置。" : "启动迁移已完成。";
  std::string counts = "已升级 " + std::to_string(upgraded) + " 个 Markdown 稿件，跳过 " + std::to_string(skipped) +
                       " 个已有同名工程的文件。";
  return imported_counts ? "旧版数据库导入完成，旧稿件工程升级也已完成。" + counts : "旧稿件工程升级完成。" + counts;
}

}  // namespace zarvo
