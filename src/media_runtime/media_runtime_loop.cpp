// The media runtime's scheduler loop, its start, stop and diagnostics, and
// the start of each claimed task.
#include "media_runtime/media_runtime_loop.h"

#include <algorithm>
#include <chrono>

#include "core/runtime.h"
#include "core/task_boundary.h"
#include "helpers/time_ids.h"
#include "media_runtime/image_job_generation.h"
#include "media_runtime/image_submit_task.h"
#include "media_runtime/job_cancel_watch.h"
#include "media_runtime/media_followups.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_lease_recovery.h"
#include "helpers/sqlite_statement.h"
#include "media_runtime/media_runtime_wake.h"
#include "media_runtime/media_tasks.h"
#include "media_runtime/unwritten_moves.h"
#include "media_runtime/video_download_partials.h"

namespace zarvo {

namespace {

constexpr int64_t kLeaseRenewEveryMs = 60'000;

// Renews the leases of the attempts whose tasks run, guarded by owner, so a
// long task keeps its attempt however long it takes.
void renew_running_leases(AppState& state, MediaRuntimeSlots& slots, int64_t& last_renewal) {
  int64_t now = now_millis();
  if (now - last_renewal < kLeaseRenewEveryMs) return;
  last_renewal = now;
  std::map<std::string, std::string> running;
  {
    std::lock_guard lock(slots.lock);
    running = slots.running_attempts;
  }
  if (running.empty()) return;
  auto db = open_media_jobs_db(state);
  if (!db.ok()) return;
  for (const auto& [attempt_id, owner] : running) {
    auto renew_kept = BorrowedStatement::borrow(**db,
                                                "UPDATE media_job_attempts SET lease_expires_at = ?1 "
                                                "WHERE attempt_id = ?2 AND lease_owner = ?3 "
                                                "AND lease_expires_at IS NOT NULL");
    if (!renew_kept.ok()) return;
    SqliteStatement& renew = **renew_kept;
    renew.bind(1, now + kMediaLeaseMs).bind(2, attempt_id).bind(3, owner);
    (void)renew.run();
  }
}

// The earliest time at which a pass has work: a claimable attempt whose
// lease, retry wait and poll time have passed, a lease that runs out, or a
// video job that times out. None when nothing waits for time.
Result<std::optional<int64_t>> next_media_due_at(SqliteConnection& db) {
  ZARVO_TRY_ASSIGN(BorrowedStatement query_kept,
                   BorrowedStatement::borrow(
                       db,
                       "SELECT MIN(due) AS due FROM ("
                       "SELECT MAX(COALESCE(a.lease_expires_at, 0), COALESCE(a.retry_not_before_at, 0), "
                       "CASE WHEN j.status = 'polling' THEN COALESCE(a.next_poll_at, 0) ELSE 0 END) AS due "
                       "FROM media_jobs j JOIN media_job_attempts a ON a.job_id = j.job_id "
                       "AND a.attempt_no = j.current_attempt_no WHERE j.archived_at IS NULL AND "
                       "(j.status = 'queued' OR (j.kind = 'video' AND j.status IN ('polling', 'downloading'))) "
                       "UNION ALL SELECT a.lease_expires_at AS due FROM media_jobs j JOIN media_job_attempts a "
                       "ON a.job_id = j.job_id AND a.attempt_no = j.current_attempt_no "
                       "WHERE COALESCE(a.lease_expires_at, 0) > 0 AND j.status IN ('submitting', 'polling', "
                       "'downloading', 'binding', 'persisting', 'cancel_requested') "
                       "UNION ALL SELECT CAST(a.created_at AS INTEGER) + ?1 AS due FROM media_jobs j "
                       "JOIN media_job_attempts a ON a.job_id = j.job_id AND a.attempt_no = j.current_attempt_no "
                       "WHERE j.kind = 'video' AND j.status IN ('queued', 'polling') AND a.lease_owner IS NULL)"));
  SqliteStatement& query = *query_kept;
  query.bind(1, kVideoTimeoutMs);
  ZARVO_TRY_ASSIGN(bool row, query.step());
  if (!row) return std::optional<int64_t>{};
  return query.optional_integer("due");
}

// When the loop looks again: at the next due time, at the next lease
// renewal while tasks run, every tick while a follow-up waits for its job
// (its retries and age limit count time) or while due work waits for a
// slot, and at the latest after the idle interval; a wake comes first.
int64_t next_pass_at(AppState& state, MediaRuntimeSlots& slots, int64_t last_renewal) {
  int64_t now = now_millis();
  int64_t at = now + media_runtime_idle_pass_ms();
  {
    std::lock_guard lock(slots.lock);
    if (!slots.running_attempts.empty()) at = std::min(at, last_renewal + kLeaseRenewEveryMs);
    if (!slots.unwritten_moves.empty()) at = std::min(at, now + kMediaDispatchTickMs);
  }
  auto followups = list_active_media_followups(state);
  if (!followups.ok() || !followups->empty()) at = std::min(at, now + kMediaDispatchTickMs);
  auto db = open_media_jobs_db(state);
  if (!db.ok()) return std::min(at, now + kMediaDispatchTickMs);
  auto due = next_media_due_at(**db);
  if (!due.ok()) return std::min(at, now + kMediaDispatchTickMs);
  if (*due) at = std::min(at, std::max(**due, now + kMediaDispatchTickMs * (**due <= now)));
  return at;
}

void run_loop(AppState* state, std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<MediaRuntimeSlots> slots) {
  int64_t last_renewal = now_millis();
  while (!stop->load()) {
    uint64_t seen = media_runtime_wake_count();
    int64_t until = now_millis() + kMediaDispatchTickMs;
    (void)run_guarded([&]() -> Status {
      run_media_runtime_pass(*state, slots);
      renew_running_leases(*state, *slots, last_renewal);
      until = next_pass_at(*state, *slots, last_renewal);
      return {};
    });
    wait_for_media_runtime_wake(seen, until, *stop);
  }
}

Result<int64_t> count_query(SqliteConnection& db, const char* sql, int64_t now) {
  ZARVO_TRY_ASSIGN(BorrowedStatement query_kept, BorrowedStatement::borrow(db, sql));
  SqliteStatement& query = *query_kept;
  query.bind(1, now);
  ZARVO_TRY_ASSIGN(bool row, query.step());
  if (!row) return int64_t{0};
  return query.integer("count");
}

}  // namespace

MediaRuntimeHandle::~MediaRuntimeHandle() {
  stop->store(true);
  wake_media_runtime();
  if (loop.joinable()) loop.join();
}

void start_media_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, const MediaTaskKind& kind,
                      MediaJobRecord job) {
  {
    std::lock_guard lock(slots->lock);
    slots->running_attempts[job.attempt.attempt_id] = std::string(kind.lease_owner);
  }
  std::string task_kind(kind.task_kind);
  // A thread of its own, counted as the state's detached work: a task waits
  // for its provider for minutes, and a caller waiting for the job
  // ("generation:await-job") holds a blocking-pool thread meanwhile, so the
  // tasks never queue behind the waits they end. The slots bound how many run.
  std::thread([&state, slots, task_kind, job = std::move(job), ticket = state.detached_work.enter()]() mutable {
    std::string attempt_id = job.attempt.attempt_id;
    MediaJobRecord claimed = job;
    Status ran = run_guarded([&]() -> Status {
      // A cancel of the job, or the program's end, stops the task's
      // requests and child processes within a second.
      JobCancelWatch watch(state, job.job.job_id);
      run_media_task_body(state, slots, task_kind, std::move(job));
      return {};
    });
    if (!ran.ok()) {
      // A task that ended by a fault still ends its job and gives its slot
      // back.
      (void)retry_or_fail_media_task(state, claimed.job.job_id, task_kind, ran.error(), std::nullopt, ran.error_kind());
      release_media_runtime_slot(*slots, claimed, task_kind);
    }
    std::lock_guard lock(slots->lock);
    slots->running_attempts.erase(attempt_id);
  }).detach();
}

void run_media_runtime_pass(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots) {
  (void)fail_timed_out_video_jobs(state);
  (void)recover_expired_media_leases(state);
  retry_unwritten_moves(state, *slots);
  (void)send_media_followup_message(state);
  for (const auto& kind : media_task_kinds()) (void)claim_media_task(state, slots, kind, start_media_task);
}

Result<bool> restore_media_runtime(AppState& state) {
  { ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state)); }
  return state.media_runtime.with([&](std::shared_ptr<MediaRuntimeHandle>& handle) -> bool {
    if (state.media_work_stopping.load()) return false;
    if (handle) {
      wake_media_runtime();
      return false;
    }
    // No task of this process holds a lease before its runtime starts: what
    // is leased now was cut off by an earlier exit, and is taken back at
    // once.
    (void)recover_expired_media_leases(state, true);
    (void)resume_interrupted_media_followups(state);
    // A video download a job still makes resumes from its partial file;
    // the others' go.
    (void)remove_abandoned_video_downloads(state);
    drop_ended_image_deliveries(state);
    auto started = std::make_shared<MediaRuntimeHandle>();
    started->loop = std::thread(run_loop, &state, started->stop, started->slots);
    handle = std::move(started);
    return true;
  });
}

bool media_runtime_started(const AppState& state) {
  auto running =
      state.media_runtime.with([](std::shared_ptr<MediaRuntimeHandle>& handle) { return handle != nullptr; });
  return running.ok() && *running;
}

void stop_media_runtime(AppState& state) {
  std::shared_ptr<MediaRuntimeHandle> taken;
  (void)state.media_runtime.with([&](std::shared_ptr<MediaRuntimeHandle>& handle) { taken = std::move(handle); });
  taken.reset();
}

void stop_media_work(AppState& state) {
  state.media_work_stopping.store(true);
  stop_media_runtime(state);
}

Result<Json> media_runtime_diagnostics(const AppState& state) {
  ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
  Json by_kind_status = Json::array();
  ZARVO_TRY_ASSIGN(BorrowedStatement groups_kept,
                   BorrowedStatement::borrow(*db,
                                             "SELECT kind, status, COUNT(*) AS count FROM "
                                             "media_jobs WHERE archived_at IS NULL "
                                             "GROUP BY kind, status ORDER BY kind ASC, status ASC"));
  SqliteStatement& groups = *groups_kept;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, groups.step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(std::string kind, groups.text("kind"));
    ZARVO_TRY_ASSIGN(std::string status, groups.text("status"));
    ZARVO_TRY_ASSIGN(int64_t count, groups.integer("count"));
    by_kind_status.push_back(Json{{"kind", kind}, {"status", status}, {"count", count}});
  }
  int64_t now = now_millis();
  ZARVO_TRY_ASSIGN(int64_t due, count_query(*db,
                                            "SELECT COUNT(*) AS count FROM media_jobs j JOIN "
                                            "media_job_attempts a ON a.job_id = "
                                            "j.job_id AND a.attempt_no = j.current_attempt_no WHERE "
                                            "j.kind = 'video' AND "
                                            "j.archived_at IS NULL AND j.status = 'polling' AND "
                                            "COALESCE(a.next_poll_at, 0) <= ?1 "
                                            "AND COALESCE(a.retry_not_before_at, 0) <= ?1 AND "
                                            "COALESCE(a.lease_expires_at, 0) <= ?1",
                                            now));
  ZARVO_TRY_ASSIGN(int64_t leased, count_query(*db,
                                               "SELECT COUNT(*) AS count FROM media_jobs j JOIN "
                                               "media_job_attempts a ON a.job_id = "
                                               "j.job_id AND a.attempt_no = j.current_attempt_no WHERE "
                                               "COALESCE(a.lease_expires_at, 0) "
                                               "> ?1 AND j.archived_at IS NULL",
                                               now));
  return Json{{"byKindStatus", std::move(by_kind_status)},
              {"dueVideoPolls", due},
              {"leasedJobs", leased},
              {"limits",
               {{"imageSubmitPerProvider", 8},
                {"videoSubmitPerProvider", 4},
                {"videoDownloadPerProvider", 3},
                {"videoPollGlobal", 32},
                {"dispatchTickMs", kMediaDispatchTickMs}}}};
}

}  // namespace zarvo
