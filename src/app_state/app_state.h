// AppState: the one application state of the running program, handed by
// reference to every command, router and background task. It carries the
// persisted store behind the store lock and the in-memory runtimes of the
// other subsystems, each behind its own lock.
//
// This header does not need the store's definition; code that reads or
// changes store members includes "app_state/store_access.h".
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app_state/streaming_curl_children.h"
#include "app_state/auth_runtime_record.h"
#include "core/lock.h"
#include "core/task_group.h"
#include "core/result.h"
#include "helpers/held_folder.h"
#include "app_state/runtime_warm_records.h"
#include "app_state/index_job_record.h"
#include "app_state/skill_discovery_record.h"
#include "app_state/scheduler_runtime_record.h"
#include "app_state/startup_migration_records.h"
#include "json/json_write.h"

namespace zarvo {

struct AppStore;
struct ApprovalRuntime;
struct DiagnosticsMetrics;
struct ChatRuntimeState;
struct McpManager;
struct AssistantDaemonRuntime;
struct StoreListTexts;
struct HeldSessionRows;
struct StoreJournal;
struct TorvaneTaskViewCache;
struct MediaRuntimeHandle;

// The store lock and what it guards (a Guarded<AppStore>, defined beside the
// store). A class of its own rather than an alias, so code that only passes
// it along never needs the store's definition.
struct StoreCell;

// The background writer's timing (tests shorten it, also while the writer
// runs) and its progress.
struct StoreWriterRecord {
  // A pass starts after this much quiet...
  std::atomic<std::chrono::milliseconds> quiet_period{std::chrono::milliseconds(180)};
  // ...or once the oldest unsaved change has waited this long, so a steady
  // stream of changes still reaches the disk.
  std::atomic<std::chrono::milliseconds> longest_delay{std::chrono::milliseconds(2000)};
  // A journal that holds changes is folded into the store file once no
  // change has come for this long (app_state/store_save.cpp).
  std::atomic<std::chrono::milliseconds> fold_quiet_period{std::chrono::milliseconds(3000)};
  // Pieces of work under way whose changes belong together (a chat turn):
  // while any is, a quiet period does not start a pass, only the longest
  // delay does.
  std::atomic<int> holds{0};
  std::atomic<uint64_t> saved_generation{0};
  // Changes up to this generation are written at once, as for a waiter
  // (`hurry_store_writer`), until a pass has saved them.
  std::atomic<uint64_t> hurried_generation{0};
  std::atomic<uint64_t> writes{0};
  // The generation the last failed pass was to save, and why it failed: a
  // change at or below it is not on the disk unless a later pass saved it.
  std::atomic<uint64_t> failed_generation{0};
  Guarded<std::string> failure{broken_lock_text("store writer failure")};
  // Signalled whenever saved_generation or failed_generation moves, so a
  // change waiting to be on the disk hears of it at once.
  std::mutex progress_lock;
  std::condition_variable progress;
  // The texts of the held lists (agent runs, memories) as the writer last
  // turned them into text (app_state/store_list_texts.h); made by the first
  // pass, used by one pass at a time.
  std::shared_ptr<StoreListTexts> list_texts;
  // The rows of whole sessions as the writer last copied them
  // (app_state/session_rows_held.h); used by one pass at a time.
  std::shared_ptr<HeldSessionRows> session_rows;
  // What the store file and its journal hold (app_state/store_journal.h):
  // taken from the start's load or made by the first whole write; used by
  // one pass at a time.
  std::shared_ptr<StoreJournal> journal;
  // Changes written to the journal, and journals folded into the store file.
  std::atomic<uint64_t> journal_appends{0};
  std::atomic<uint64_t> folds{0};
  // The journal holds changes the store file lacks (as the last pass left
  // it); an orderly exit asks the writer to fold them (`fold_asked`).
  std::atomic<bool> journal_unfolded{false};
  std::atomic<bool> fold_asked{false};
};

struct AppState {
  std::filesystem::path store_path;
  std::shared_ptr<StoreCell> store;
  std::shared_ptr<std::atomic<uint64_t>> save_generation = std::make_shared<std::atomic<uint64_t>>(0);
  std::shared_ptr<std::atomic<bool>> saver_running = std::make_shared<std::atomic<bool>>(false);
  // What the background writer has done: the generation its last write
  // carried to the disk, and how many store files it wrote.
  std::shared_ptr<StoreWriterRecord> store_writer = std::make_shared<StoreWriterRecord>();
  // The workspace root of the active space (never held with the store lock).
  Guarded<std::filesystem::path> workspace_root_cache{broken_lock_text("workspace root cache")};
  // That root held open, opened when it is chosen (and at each start) and
  // replaced with it: every write, move and removal in the workspace goes
  // beneath this descriptor (`held_workspace_root`).
  Guarded<HeldFolder> workspace_root_held{broken_lock_text("held workspace root")};
  // Folders being removed right now (a space's root while its deletion runs):
  // no workspace root at or inside one is resolved, so nothing makes its
  // folders again while they go (see `FolderRemovalMark`).
  Guarded<std::vector<std::filesystem::path>> folders_being_removed{broken_lock_text("folders being removed")};

  // Held by each read-change-write of the creator accounts' catalog and of
  // an account's item files (the daemon's import routes, the knowledge note
  // sync), one writer at a time; never across a model call or together with
  // the store lock.
  Guarded<int> accounts_writer{broken_lock_text("accounts")};

  // Runtimes of other subsystems; each owner fills its member.
  std::shared_ptr<ApprovalRuntime> approval_runtime;
  std::shared_ptr<DiagnosticsMetrics> diagnostics;
  std::shared_ptr<ChatRuntimeState> chat_runtime_state;
  // The MCP client manager, made on first use; its sessions end with it.
  std::shared_ptr<McpManager> mcp_manager;
  // The assistant daemon's running listener and sidecar; made by its first use.
  mutable std::shared_ptr<AssistantDaemonRuntime> assistant_daemon;
  // The task center's views kept between lists
  // (commands/torvane_task_control/task_view_cache.h); made by its first use.
  std::shared_ptr<TorvaneTaskViewCache> torvane_task_views;
  // The curl child of each session's running streamed request; empty at start-up.
  std::shared_ptr<StreamingCurlChildren> streaming_curl_children = std::make_shared<StreamingCurlChildren>();
  // Prompts warmed per runtime mode; created empty with the state.
  std::shared_ptr<RuntimeWarmCell> runtime_warm = std::make_shared<RuntimeWarmCell>();
  // The start-up migration's status: start-up computes it before the shell
  // exists; the migration channels and the migration run share it afterwards.
  Guarded<StartupMigrationStatus> startup_migration{"startup migration lock is poisoned"};
  // What the last skills listing saw, so the next one knows whether the
  // skills changed (and the cached runtime prompts must be rebuilt).
  Guarded<SkillDiscoveryRecord> skill_watcher{broken_lock_text("skill watcher")};
  // Whether the space onboarding dialog is open: clear at start, never saved,
  // written by one atomic exchange.
  std::atomic<bool> space_onboarding_open{false};
  // The official sign-in as the front end sees it, behind its own lock.
  // Lock order: the store lock first when both are needed, never the reverse.
  // Mutable: readers that take only a const state still take the lock.
  mutable Guarded<AuthRuntime> auth_runtime{kAuthRuntimeLockPoisoned};
  // Serialises the polls of the WeChat QR sign-in, so a poll that finds the
  // login confirmed by the poll before it answers from the store.
  Guarded<std::monostate> wechat_login{"微信登录状态锁已损坏"};
  // Whether the background refresh of the official data runs: set by one
  // compare-and-swap when it starts, cleared by that refresh when it ends.
  std::atomic<bool> official_refresh_running{false};
  // The knowledge index's job state: held only for field updates, never
  // across database work, logging or the start of a task.
  mutable Guarded<KnowledgeIndexJobFlags> knowledge_index_jobs{broken_lock_text("knowledge index state")};
  // Set once when the program ends: a running index build stops at its next
  // look (its child processes killed) and stays due for the next start; no
  // build begins after it.
  std::atomic<bool> knowledge_index_stopping{false};
  // Set once when the program ends: media work (a provider's request, a
  // download, an ffmpeg run) stops at its next look, and a job it served is
  // left as it stands, taken back at the next start.
  std::atomic<bool> media_work_stopping{false};

  // The scheduler's loops and the runs and heartbeats they start. Declared
  // after everything they use and before the detached work, which may run a
  // job itself: its loops stop and its runs end while all they use lives.
  SchedulerRuntimeState scheduler;

  // Background work that goes on using this state after its call was
  // answered (a chat turn started by `ipc_send`). Declared last, so it is
  // destroyed first: the state waits for that work while all it uses lives.
  TaskGroup detached_work;
  // Declared last, so it is destroyed first: the source watcher is stopped
  // and joined while everything it uses still lives.
  KnowledgeWatchStop knowledge_watch_stop;
  // The running media runtime (media_runtime/media_runtime_loop.h), empty
  // until its first start. Declared after the detached work, so its loop
  // stops before that work is waited for and starts nothing more.
  mutable Guarded<std::shared_ptr<MediaRuntimeHandle>> media_runtime{"media generation runtime lock is poisoned"};

  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
};

// Builds the state around a loaded store (the caller hands over the store).
std::unique_ptr<AppState> make_app_state(std::filesystem::path store_path, std::unique_ptr<AppStore> store,
                                         std::filesystem::path workspace_root);

// The process-wide store handle: set once (a second offer is discarded).
void publish_store_handle(std::shared_ptr<StoreCell> store);
std::shared_ptr<StoreCell> published_store_handle();

// Copies of store members, taken under the store lock ("状态锁已损坏" when broken).
Result<Json> read_app_settings(const AppState& state);
Result<std::string> read_active_space_id(const AppState& state);
Result<std::pair<Json, std::string>> read_settings_and_active_space(const AppState& state);

// The store-change pattern for the settings object: `change` edits the
// settings in place under the store lock and returns its result; unless it
// answers false in `changed`, chat sessions over the limit are pruned and a
// save is scheduled after the lock is released.
Result<Json> change_app_settings(AppState& state,
                                 const std::function<Result<Json>(Json& settings, bool& changed)>& change);

}  // namespace zarvo
