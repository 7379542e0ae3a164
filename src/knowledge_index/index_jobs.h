// The knowledge index's job state and the work it sets off: marking work
// pending, one build at a time (work marked during a build becomes one more
// full run), the visual backfill check and its retry wake-up, readiness at
// start-up, the status answer and the purges.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

enum class KnowledgeIndexJobKind {
  full_rebuild,
  fts_rebuild,
  block_anchor_rebuild,
  canonical_reparse,
  visual_backfill
};

constexpr std::array<std::string_view, 5> variant_names(KnowledgeIndexJobKind) {
  return {"full_rebuild", "fts_rebuild", "block_anchor_rebuild", "canonical_reparse", "visual_backfill"};
}

struct KnowledgeIndexJob {
  KnowledgeIndexJobKind kind = KnowledgeIndexJobKind::full_rebuild;
  std::optional<std::string> source_id;  // fts and block-anchor rebuilds only
};

// Flag transitions, each under the knowledge index state lock.
// True: the caller starts a build now; false: the running build runs again.
// `full_run`: the build asked for walks every source (a rerun always does).
Result<bool> mark_index_job_pending(AppState& state, const std::string& reason, bool full_run = false);
// True: this task builds; false: another build runs.
Result<bool> begin_index_build(AppState& state, const std::string& kind_name);
// The rerun request as it was; clears the building state.
Result<bool> finish_index_build(AppState& state, const std::optional<std::string>& error);
Status mark_knowledge_indexed_now(AppState& state);

// The full run under way has read the folders it walks and the document
// source registry at this version.
void note_full_run_folders(AppState& state, std::vector<std::filesystem::path> folders,
                           std::optional<std::string> registry_version);
// Whether a full run reads each of `roots` as it stands now and no longer
// reads any of `gone`: one asked for that has not yet read its folders, or
// the one under way whose folders hold every root and none gone. When it
// does, the caller leaves its change to that run, and should the run fail,
// one more is due. With none asked for or under way, whether the last run
// that ended well walked every root and none gone.
Result<bool> full_run_reads_roots(AppState& state, const std::vector<std::filesystem::path>& roots,
                                  const std::vector<std::filesystem::path>& gone);
// Whether a full run asked for, under way or the last one that ended well
// reads (or read) the document source registry at `registry_version`: a
// registration's own write of it needs no run of its own.
// No version (the registry could not be looked at) is read by a run asked
// for alone.
Result<bool> full_run_reads_registry(AppState& state, const std::optional<std::string>& registry_version);

// Marks the job pending (a full run for `reason`) and starts its build when
// none runs; a failure to record it is written to the error output and
// answered.
Status mark_index_job(AppState& state, const KnowledgeIndexJob& job, const std::string& reason);

// Marking: failures are written to the error output, never returned.
void mark_knowledge_index_pending(AppState& state, const std::string& reason);
void mark_fts_rebuild_pending(AppState& state, const std::optional<std::string>& source_id);
void mark_block_anchor_rebuild_pending(AppState& state, const std::optional<std::string>& source_id);
void mark_canonical_reparse_pending(AppState& state);

// Starts the build task on the blocking pool as the state's detached work.
void spawn_index_build_task(AppState& state, KnowledgeIndexJob job);
// Starts the catalog refresh task.
void schedule_knowledge_index_job(AppState& state, const std::string& reason);
// Starts the visual backfill check unless one runs (then it runs again).
void check_visual_backfill(AppState& state, const std::string& reason);
// Wakes at the earliest retry time of failed visual units, when later than now.
void schedule_visual_retry_wakeup(AppState& state, const std::string& reason);

// The catalog, the version check and its migration, then the first run, a
// run for the files left unread for want of the sandbox once it works, or a
// visual check.
Status ensure_knowledge_index_ready(AppState& state);
// Once at start, after the catalog's ensure and before the readiness check:
// the builds a killed run left unfinished are due again, and the block search
// index is built again when a killed rewrite left it behind (its stale new
// files are removed) or it does not match the catalog.
Status recover_knowledge_index_at_start(AppState& state);
// At the program's end: a running build stops at its next look (its child
// processes killed) and stays due for the next start, no build begins any
// more; waits up to `wait_limit` for the running build to end.
void stop_knowledge_index_builds(AppState& state, std::chrono::milliseconds wait_limit);
// How long the program's end waits for a stopped build (it stops at once
// unless a single database write is under way).
inline constexpr std::chrono::milliseconds kIndexBuildStopWait{5000};

// The ten-key status: indexedCount, visualIndex, pendingCount, failedCount,
// rebuildProgress, lastIndexedAt, isBuilding, lastError, migrationStatus,
// pendingRebuildReason.
Result<Json> knowledge_index_status(AppState& state);

// Every index datum of one item or document source.
Status purge_source_index_data(AppState& state, const std::string& source_id);
// The purge, then "knowledge:file-index-updated" {at, kind: "source_deleted", reason, sourceId}.
Status purge_item_index(AppState& state, const std::string& source_id, const std::string& reason);

// What the diagnostics show of the job state.
struct KnowledgeIndexJobSnapshot {
  bool is_building = false;
  bool pending_rebuild = false;
  int64_t pending_count = 0;
  int64_t failed_count = 0;
  int64_t watched_root_count = 0;
};
Result<KnowledgeIndexJobSnapshot> knowledge_index_job_snapshot(const AppState& state);

}  // namespace zarvo
