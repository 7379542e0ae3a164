// The knowledge index's in-memory job state, one per application state behind
// the knowledge index state lock, never persisted.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zarvo {

struct KnowledgeIndexJobFlags {
  // 0.0 once work is marked, 0.05 when a build starts, 1.0 when it ends.
  std::optional<double> rebuild_progress;
  // The time a visual retry wake-up waits for (Unix ms); at most one is current.
  std::optional<int64_t> visual_retry_wakeup_at;
  std::vector<std::filesystem::path> watched_roots;
  std::optional<std::string> last_indexed_at;
  std::optional<std::string> last_error;
  // "migration_pending", "rebuilding" or "stale_fallback".
  std::optional<std::string> migration_status;
  std::optional<std::string> pending_rebuild_reason;
  uint64_t pending_count = 0;
  // Build tasks started from a marking whose `begin_index_build` has not run
  // yet: while one waits, work is still due and `pending_count` stays 1.
  uint64_t build_tasks_waiting = 0;
  uint64_t failed_count = 0;
  bool is_building = false;
  bool rerun_requested = false;
  // A full run asked for that has not yet read which folders it walks (a
  // rerun is always one): it reads them as they stand when it does.
  bool full_run_due = false;
  // The folders the full run under way walks (the workspace's knowledge
  // folder, each source's root, each advisor's folder), as its plan read
  // them; none before its plan and once it ended.
  std::optional<std::vector<std::filesystem::path>> full_run_folders;
  // The folders the last full run that ended well walked; none once one
  // failed.
  std::optional<std::vector<std::filesystem::path>> last_run_folders;
  // The version of the document source registry the last full run that
  // planned read (`document_source_registry_version`), kept once it ended
  // well; none once one failed.
  std::optional<std::string> full_run_registry;
  // The source watcher left a change to a full run asked for or under way:
  // should that run fail, one more is due.
  bool full_run_relied_on = false;
  bool visual_check_running = false;
  bool visual_check_rerun = false;
  // The watched folders' version the source watcher took at its watch,
  // stored by the next full run planned after it once that run ends well.
  std::optional<std::string> watched_tree_version_due;
  // Lives as long as the state: a wake-up timer holds it weakly and does
  // nothing once the state is gone.
  std::shared_ptr<int> alive = std::make_shared<int>(0);
};

// The source watcher's thread and its stop: when the application state ends
// (this member goes first), the stop is set and the thread joined.
struct KnowledgeWatchStop {
  std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);
  std::thread thread;
  KnowledgeWatchStop() = default;
  KnowledgeWatchStop(const KnowledgeWatchStop&) = delete;
  KnowledgeWatchStop& operator=(const KnowledgeWatchStop&) = delete;
  ~KnowledgeWatchStop() {
    stopping->store(true);
    if (thread.joinable()) thread.join();
  }
};

}  // namespace zarvo
