// The knowledge index's job flags, marking, build and check tasks, readiness,
// status and purges.
#include "knowledge_index/index_jobs.h"

#include <chrono>
#include <thread>

#include "core/cancel_scope.h"
#include "core/error_output.h"
#include "core/runtime.h"
#include "events/event_sink.h"
#include "helpers/sandboxed_child.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "knowledge_index/block_search_index.h"
#include "knowledge_index/catalog_store.h"
#include "knowledge_index/citation_anchors.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/indexer_runs.h"
#include "knowledge_index/interrupted_index_runs.h"
#include "knowledge_index/migration.h"
#include "knowledge_index/retrieval_logs.h"
#include "knowledge_index/sandbox_unread_sources.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/visual_unit_store.h"
#include "logging/host_log.h"

namespace zarvo {

namespace {

constexpr const char* kLinePrefix = "[Zarvo knowledge index] ";

void error_line(const std::string& text) { write_error_line(kLinePrefix + text); }

std::string kind_name(KnowledgeIndexJobKind kind) {
  return std::string(variant_names(kind)[static_cast<size_t>(kind)]);
}

std::optional<IndexMigrationKind> migration_of(KnowledgeIndexJobKind kind) {
  switch (kind) {
    case KnowledgeIndexJobKind::full_rebuild: return IndexMigrationKind::full_rebuild;
    case KnowledgeIndexJobKind::fts_rebuild: return IndexMigrationKind::fts_rebuild;
    case KnowledgeIndexJobKind::block_anchor_rebuild: return IndexMigrationKind::block_anchor_rebuild;
    case KnowledgeIndexJobKind::canonical_reparse: return IndexMigrationKind::canonical_reparse;
    case KnowledgeIndexJobKind::visual_backfill: return std::nullopt;
  }
  return std::nullopt;
}

Status run_job_work(AppState& state, const KnowledgeIndexJob& job) {
  switch (job.kind) {
    case KnowledgeIndexJobKind::full_rebuild: return rebuild_knowledge_index(state, true);
    case KnowledgeIndexJobKind::fts_rebuild: return rebuild_source_fts(state, job.source_id);
    case KnowledgeIndexJobKind::block_anchor_rebuild: return rebuild_document_blocks(state, job.source_id);
    case KnowledgeIndexJobKind::canonical_reparse: return rebuild_knowledge_index(state, false);
    case KnowledgeIndexJobKind::visual_backfill: return run_visual_backfill(state);
  }
  return {};
}

void note_begun(AppState& state, const KnowledgeIndexJob& job) {
  if (Status noted = note_index_run_begun(state, job); !noted.ok()) error_line("note build failed: " + noted.error());
}

void begin_index_build_task(AppState& state, const KnowledgeIndexJob& job) {
  if (state.knowledge_index_stopping.load()) {
    // The program ends: the build waits for the next start.
    note_begun(state, job);
    return;
  }
  auto began = begin_index_build(state, kind_name(job.kind));
  if (!began.ok()) return error_line("begin build failed: " + began.error());
  if (!*began) return;
  // Noted before the work and taken away once it ended: a build the program
  // does not live to end is due again at the next start.
  note_begun(state, job);
  Status work = run_guarded([&] {
    CancelScope scope(&state.knowledge_index_stopping);
    return run_job_work(state, job);
  });
  if (!work.ok() && state.knowledge_index_stopping.load()) {
    // Stopped by the program's end: it stays noted, and so does a run that
    // was asked for meanwhile.
    auto rerun = finish_index_build(state, std::string(kWorkStoppedText));
    if (rerun.ok() && *rerun) note_begun(state, {KnowledgeIndexJobKind::full_rebuild, std::nullopt});
    return;
  }
  if (std::optional<IndexMigrationKind> migration = migration_of(job.kind)) {
    if (work.ok()) {
      if (Status recorded = record_migration_success(state, *migration); !recorded.ok())
        error_line("mark migration success failed: " + recorded.error());
    } else if (Status recorded = record_migration_failure(state, *migration, work.error()); !recorded.ok()) {
      error_line("mark migration error failed: " + recorded.error());
    }
  }
  if (Status noted = note_index_run_ended(state, job); !noted.ok())
    error_line("note build end failed: " + noted.error());
  auto rerun = finish_index_build(state, work.ok() ? std::nullopt : std::optional<std::string>(work.error()));
  if (!work.ok()) error_line("rebuild failed: " + work.error());
  if (rerun.ok() && *rerun) mark_knowledge_index_pending(state, "pending");
  else if (job.kind == KnowledgeIndexJobKind::visual_backfill)
    schedule_visual_retry_wakeup(state, "visual-backfill-finished");
}

void run_visual_backfill_check_task(AppState& state, const std::string& reason) {
  Result<bool> needed = run_guarded([&] { return has_pending_visual_work(state); });
  auto rerun = state.knowledge_index_jobs.with([](KnowledgeIndexJobFlags& flags) {
    bool again = flags.visual_check_rerun;
    flags.visual_check_running = false;
    flags.visual_check_rerun = false;
    return again;
  });
  if (!rerun.ok()) return error_line("visual backfill check lock failed");
  if (*rerun) return check_visual_backfill(state, reason);
  if (!needed.ok()) return error_line("visual backfill check failed: " + needed.error());
  if (!*needed) return schedule_visual_retry_wakeup(state, "visual-backfill-deferred");
  auto start = mark_index_job_pending(state, reason);
  if (!start.ok()) return error_line("mark visual backfill pending failed: " + start.error());
  if (*start) spawn_index_build_task(state, {KnowledgeIndexJobKind::visual_backfill, std::nullopt});
}

void run_visual_retry_wakeup_task(AppState& state, int64_t target) {
  auto due = state.knowledge_index_jobs.with([&](KnowledgeIndexJobFlags& flags) {
    if (flags.visual_retry_wakeup_at != target) return false;
    flags.visual_retry_wakeup_at.reset();
    return true;
  });
  if (!due.ok()) return error_line("visual retry wakeup lock failed");
  if (*due) check_visual_backfill(state, "visual-retry-wakeup");
}

bool walks_every_source(KnowledgeIndexJobKind kind) {
  return kind == KnowledgeIndexJobKind::full_rebuild || kind == KnowledgeIndexJobKind::canonical_reparse;
}

bool holds_folder(const std::vector<std::filesystem::path>& folders, const std::filesystem::path& folder) {
  const std::filesystem::path normal = folder.lexically_normal();
  for (const std::filesystem::path& held : folders)
    if (held.lexically_normal() == normal) return true;
  return false;
}

Status mark_and_start(AppState& state, const std::string& reason, KnowledgeIndexJob job, const char* failure) {
  auto start = mark_index_job_pending(state, reason, walks_every_source(job.kind));
  if (!start.ok()) {
    error_line(failure + start.error());
    return std::move(start).take_error();
  }
  if (*start) spawn_index_build_task(state, std::move(job));
  return {};
}

std::string full_run_reason(const std::string& reason) {
  std::string trimmed = trim_text(reason);
  return trimmed.empty() ? "full_rebuild" : trimmed;
}

}  // namespace

Result<bool> mark_index_job_pending(AppState& state, const std::string& reason, bool full_run) {
  return state.knowledge_index_jobs.with([&](KnowledgeIndexJobFlags& flags) {
    flags.pending_count = 1;
    flags.pending_rebuild_reason = reason;
    flags.rebuild_progress = 0.0;
    if (flags.is_building) {
      flags.rerun_requested = true;
      flags.full_run_due = true;
      flags.migration_status = "rebuilding";
      return false;
    }
    if (full_run) flags.full_run_due = true;
    flags.migration_status = "migration_pending";
    flags.build_tasks_waiting += 1;  // the caller starts a build task
    return true;
  });
}

Result<bool> begin_index_build(AppState& state, const std::string& name) {
  return state.knowledge_index_jobs.with([&](KnowledgeIndexJobFlags& flags) {
    if (flags.build_tasks_waiting > 0) flags.build_tasks_waiting -= 1;
    if (flags.is_building) {
      flags.rerun_requested = true;
      flags.full_run_due = true;
      flags.pending_count = 1;
      flags.pending_rebuild_reason = name;
      return false;
    }
    flags.is_building = true;
    flags.full_run_folders.reset();
    // Another task already started finds this build running and asks for a rerun.
    flags.pending_count = flags.build_tasks_waiting > 0 ? 1 : 0;
    flags.last_error.reset();
    flags.migration_status = "rebuilding";
    flags.pending_rebuild_reason = name;
    flags.rebuild_progress = 0.05;
    return true;
  });
}

Result<bool> finish_index_build(AppState& state, const std::optional<std::string>& error) {
  return state.knowledge_index_jobs.with([&](KnowledgeIndexJobFlags& flags) {
    // A change the watcher left to a run that failed is read by one more.
    bool rerun = flags.rerun_requested || (error && flags.full_run_relied_on);
    flags.full_run_relied_on = false;
    // A full run still asked for: the rerun, or a task that has not begun.
    flags.full_run_due = rerun || (flags.full_run_due && flags.build_tasks_waiting > 0);
    if (error) flags.last_run_folders.reset();
    else if (flags.full_run_folders) flags.last_run_folders = std::move(flags.full_run_folders);
    flags.full_run_folders.reset();
    flags.is_building = false;
    flags.rerun_requested = false;
    // The rerun's or a waiting task's build is still due: a status read before
    // it begins must not show the index idle.
    flags.pending_count = rerun || flags.build_tasks_waiting > 0 ? 1 : 0;
    if (!error) {
      flags.last_error.reset();
      flags.migration_status.reset();
      flags.pending_rebuild_reason.reset();
      flags.failed_count = 0;
    } else {
      flags.full_run_registry.reset();
      flags.failed_count += 1;
      flags.last_error = *error;
      flags.migration_status = "stale_fallback";
    }
    flags.rebuild_progress = 1.0;
    return rerun;
  });
}

Status mark_knowledge_indexed_now(AppState& state) {
  auto done =
      state.knowledge_index_jobs.with([](KnowledgeIndexJobFlags& flags) { flags.last_indexed_at = now_millis_text(); });
  if (!done.ok()) return std::move(done).take_error();
  return {};
}

void note_full_run_folders(AppState& state, std::vector<std::filesystem::path> folders,
                           std::optional<std::string> registry_version) {
  auto noted = state.knowledge_index_jobs.with([&](KnowledgeIndexJobFlags& flags) {
    if (!flags.is_building) return;
    flags.full_run_folders = std::move(folders);
    flags.full_run_registry = std::move(registry_version);
    // Asked for again from now on, it is a run after this one.
    flags.full_run_due = flags.rerun_requested;
  });
  if (!noted.ok()) error_line("note full run folders failed: " + noted.error());
}

Result<bool> full_run_reads_roots(AppState& state, const std::vector<std::filesystem::path>& roots,
                                  const std::vector<std::filesystem::path>& gone) {
  return state.knowledge_index_jobs.with([&](KnowledgeIndexJobFlags& flags) {
    auto walked = [&](const std::vector<std::filesystem::path>& folders) {
      for (const std::filesystem::path& root : roots)
        if (!holds_folder(folders, root)) return false;
      for (const std::filesystem::path& root : gone)
        if (holds_folder(folders, root)) return false;
      return true;
    };
    bool reads = flags.full_run_due || flags.rerun_requested;
    if (!reads && flags.is_building && flags.full_run_folders) reads = walked(*flags.full_run_folders);
    if (reads) {
      flags.full_run_relied_on = true;
      return true;
    }
    // A run that already ended well and walked these folders read them as
    // they stood after the change that brought them.
    return !flags.is_building && flags.last_run_folders && walked(*flags.last_run_folders);
  });
}

Result<bool> full_run_reads_registry(AppState& state, const std::optional<std::string>& registry_version) {
  return state.knowledge_index_jobs.with([&](KnowledgeIndexJobFlags& flags) {
    if (flags.full_run_due || flags.rerun_requested) {
      flags.full_run_relied_on = true;
      return true;
    }
    if (!registry_version || flags.full_run_registry != registry_version) return false;
    if (flags.is_building) flags.full_run_relied_on = true;
    return true;
  });
}

Status mark_index_job(AppState& state, const KnowledgeIndexJob& job, const std::string& reason) {
  switch (job.kind) {
    case KnowledgeIndexJobKind::full_rebuild:
      return mark_and_start(state, full_run_reason(reason), job, "mark pending failed: ");
    case KnowledgeIndexJobKind::fts_rebuild:
      return mark_and_start(state, "fts_rebuild", job, "mark fts pending failed: ");
    case KnowledgeIndexJobKind::block_anchor_rebuild:
      return mark_and_start(state, "block_anchor_rebuild", job, "mark block-anchor pending failed: ");
    case KnowledgeIndexJobKind::canonical_reparse:
      return mark_and_start(state, "canonical_reparse", job, "mark canonical reparse pending failed: ");
    case KnowledgeIndexJobKind::visual_backfill:
      return mark_and_start(state, reason, job, "mark visual backfill pending failed: ");
  }
  return {};
}

void mark_knowledge_index_pending(AppState& state, const std::string& reason) {
  (void)mark_index_job(state, {KnowledgeIndexJobKind::full_rebuild, std::nullopt}, reason);
}

void mark_fts_rebuild_pending(AppState& state, const std::optional<std::string>& source_id) {
  (void)mark_index_job(state, {KnowledgeIndexJobKind::fts_rebuild, source_id}, "");
}

void mark_block_anchor_rebuild_pending(AppState& state, const std::optional<std::string>& source_id) {
  (void)mark_index_job(state, {KnowledgeIndexJobKind::block_anchor_rebuild, source_id}, "");
}

void mark_canonical_reparse_pending(AppState& state) {
  (void)mark_index_job(state, {KnowledgeIndexJobKind::canonical_reparse, std::nullopt}, "");
}

void spawn_index_build_task(AppState& state, KnowledgeIndexJob job) {
  spawn_blocking_in(state.detached_work, [&state, job = std::move(job)] { begin_index_build_task(state, job); });
}

void schedule_knowledge_index_job(AppState& state, const std::string& reason) {
  std::string trimmed = trim_text(reason);
  spawn_blocking_in(state.detached_work, [&state, trimmed] {
    Status refreshed = run_guarded([&] { return refresh_knowledge_catalog(state); });
    if (!refreshed.ok())
      error_line((trimmed.empty() ? std::string("catalog-refresh") : trimmed) + " failed: " + refreshed.error());
  });
}

void check_visual_backfill(AppState& state, const std::string& reason) {
  std::string trimmed = trim_text(reason);
  if (trimmed.empty()) trimmed = "visual_backfill";
  auto start = state.knowledge_index_jobs.with([](KnowledgeIndexJobFlags& flags) {
    if (flags.visual_check_running) {
      flags.visual_check_rerun = true;
      return false;
    }
    flags.visual_check_running = true;
    flags.visual_check_rerun = false;
    return true;
  });
  if (!start.ok()) return error_line("visual backfill check lock failed");
  if (*start)
    spawn_blocking_in(state.detached_work, [&state, trimmed] { run_visual_backfill_check_task(state, trimmed); });
}

void schedule_visual_retry_wakeup(AppState& state, const std::string& reason) {
  auto next = next_visual_retry_at(state);
  if (!next.ok()) return error_line("visual retry wakeup check failed: " + next.error());
  if (!*next) return;
  const int64_t target = **next;
  const int64_t now = std::max<int64_t>(0, now_millis());
  if (target <= now) return;
  std::weak_ptr<int> alive;
  auto scheduled = state.knowledge_index_jobs.with([&](KnowledgeIndexJobFlags& flags) {
    if (flags.visual_retry_wakeup_at && *flags.visual_retry_wakeup_at <= target && *flags.visual_retry_wakeup_at > now)
      return false;
    flags.visual_retry_wakeup_at = target;
    alive = flags.alive;
    return true;
  });
  if (!scheduled.ok()) return error_line("visual retry wakeup lock failed");
  if (!*scheduled) return;
  log_trace_static("[visual-index] retry_wakeup_scheduled reason=" + reason + " nextRetryAt=" + std::to_string(target));
  // The timer keeps no task-pool thread; the check itself runs on the blocking pool.
  run_after(std::chrono::milliseconds(target - now), [&state, target, alive] {
    if (alive.expired()) return;
    spawn_blocking_in(state.detached_work, [&state, target] { run_visual_retry_wakeup_task(state, target); });
  });
}

namespace {

// Whether some file was left unread because the content tools' sandbox
// would not run, and the sandbox runs now.
Result<bool> sandbox_works_for_unread_files(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(bool unread, files_unread_for_sandbox(db));
  return unread && check_sandbox_available().ok();
}

}  // namespace

Status ensure_knowledge_index_ready(AppState& state) {
  ZARVO_TRY_STATUS(ensure_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(IndexMigrationKind kind, check_index_versions(state));
  switch (kind) {
    case IndexMigrationKind::current: break;
    case IndexMigrationKind::schema_only: ZARVO_TRY_STATUS(complete_schema_only_migration(state)); break;
    case IndexMigrationKind::fts_rebuild: mark_fts_rebuild_pending(state, std::nullopt); break;
    case IndexMigrationKind::block_anchor_rebuild: mark_block_anchor_rebuild_pending(state, std::nullopt); break;
    case IndexMigrationKind::canonical_reparse: mark_canonical_reparse_pending(state); break;
    case IndexMigrationKind::full_rebuild: mark_knowledge_index_pending(state, "migration-full-rebuild"); return {};
  }
  ZARVO_TRY_ASSIGN(Json status, knowledge_index_status(state));
  // An empty index is built, unless a build is already due (a catalog made
  // anew, a run a killed program left unfinished).
  if (status["indexedCount"] == 0 && status["isBuilding"] == false && status["pendingCount"] == 0) {
    mark_knowledge_index_pending(state, "ensure-ready");
    return {};
  }
  // Files an earlier run left unread for want of the sandbox are read by a
  // run now that it works (at a start, at a rebuild asked for).
  ZARVO_TRY_ASSIGN(bool sandbox_back, sandbox_works_for_unread_files(state));
  if (sandbox_back) mark_knowledge_index_pending(state, "sandbox-available");
  else check_visual_backfill(state, "ensure-visual-backfill");
  return {};
}

Status recover_knowledge_index_at_start(AppState& state) {
  ZARVO_TRY_ASSIGN(std::vector<KnowledgeIndexJob> interrupted, interrupted_index_runs(state));
  bool rebuilds_search_index = false;
  for (const KnowledgeIndexJob& job : interrupted) {
    const bool whole =
        !job.source_id &&
        (job.kind == KnowledgeIndexJobKind::full_rebuild || job.kind == KnowledgeIndexJobKind::canonical_reparse ||
         job.kind == KnowledgeIndexJobKind::fts_rebuild || job.kind == KnowledgeIndexJobKind::block_anchor_rebuild);
    rebuilds_search_index = rebuilds_search_index || whole;
    log_trace_static("[knowledge-index] resuming_interrupted_build kind=" + kind_name(job.kind));
    if (job.kind == KnowledgeIndexJobKind::visual_backfill) check_visual_backfill(state, "interrupted-visual-backfill");
    else ZARVO_TRY_STATUS(mark_index_job(state, job, "interrupted-run"));
  }
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(int64_t blocks, query_count(db, "SELECT COUNT(*) FROM knowledge_document_blocks"));
  ZARVO_TRY_ASSIGN(bool stale, recover_block_search_index(state, blocks));
  if (stale && !rebuilds_search_index) {
    log_trace_static("[knowledge-index] block_search_index_rebuild reason=stale");
    ZARVO_TRY_STATUS(mark_index_job(state, {KnowledgeIndexJobKind::fts_rebuild, std::nullopt}, ""));
  }
  return {};
}

void stop_knowledge_index_builds(AppState& state, std::chrono::milliseconds wait_limit) {
  state.knowledge_index_stopping.store(true);
  const auto deadline = std::chrono::steady_clock::now() + wait_limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto building = state.knowledge_index_jobs.with([](KnowledgeIndexJobFlags& flags) { return flags.is_building; });
    if (!building.ok() || !*building) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Result<Json> knowledge_index_status(AppState& state) {
  ZARVO_TRY_ASSIGN(int64_t indexed, count_knowledge_items(state));
  ZARVO_TRY_ASSIGN(Json visual, summarize_visual_index_units(state));
  ZARVO_TRY_ASSIGN(KnowledgeIndexJobFlags flags,
                   state.knowledge_index_jobs.with([](KnowledgeIndexJobFlags& flags) { return flags; }));
  auto optional_text = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(); };
  Json status = Json::object();
  status["indexedCount"] = indexed;
  status["visualIndex"] = std::move(visual);
  status["pendingCount"] = flags.pending_count;
  status["failedCount"] = flags.failed_count;
  status["rebuildProgress"] = flags.rebuild_progress ? Json(*flags.rebuild_progress) : Json();
  status["lastIndexedAt"] = optional_text(flags.last_indexed_at);
  status["isBuilding"] = flags.is_building;
  status["lastError"] = optional_text(flags.last_error);
  status["migrationStatus"] = optional_text(flags.migration_status);
  status["pendingRebuildReason"] = optional_text(flags.pending_rebuild_reason);
  static constexpr std::string_view kOrder[] = {"indexedCount",    "visualIndex",         "pendingCount", "failedCount",
                                                "rebuildProgress", "lastIndexedAt",       "isBuilding",   "lastError",
                                                "migrationStatus", "pendingRebuildReason"};
  return with_member_order(std::move(status), kOrder);
}

Status purge_source_index_data(AppState& state, const std::string& source_id) {
  ZARVO_TRY_STATUS(delete_knowledge_item(state, source_id));
  ZARVO_TRY_STATUS(delete_source_visual_data(state, source_id));
  ZARVO_TRY_STATUS(delete_source_citation_anchors(state, source_id));
  ZARVO_TRY_STATUS(delete_source_blocks(state, source_id));
  return delete_source_retrieval_logs(state, source_id);
}

Status purge_item_index(AppState& state, const std::string& source_id, const std::string& reason) {
  ZARVO_TRY_STATUS(purge_source_index_data(state, source_id));
  emit_event("knowledge:file-index-updated",
             Json{{"at", now_millis_text()}, {"kind", "source_deleted"}, {"reason", reason}, {"sourceId", source_id}});
  return {};
}

Result<KnowledgeIndexJobSnapshot> knowledge_index_job_snapshot(const AppState& state) {
  return state.knowledge_index_jobs.with([](KnowledgeIndexJobFlags& flags) {
    return KnowledgeIndexJobSnapshot{flags.is_building, flags.rerun_requested,
                                     static_cast<int64_t>(flags.pending_count),
                                     static_cast<int64_t>(flags.failed_count),
                                     static_cast<int64_t>(flags.watched_roots.size())};
  });
}

}  // namespace zarvo
