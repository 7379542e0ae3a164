// The stop watch of running media work.
#include "media_runtime/job_cancel_watch.h"

#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_states.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

namespace {

constexpr auto kWatchInterval = std::chrono::milliseconds(500);

bool cancel_asked(AppState& state, const std::string& job_id) {
  if (job_id.empty()) return false;
  auto db = open_media_jobs_db(state);
  if (!db.ok()) return false;
  auto kept = BorrowedStatement::borrow(**db, "SELECT status FROM media_jobs WHERE job_id = ?1");
  if (!kept.ok()) return false;
  SqliteStatement& query = **kept;
  query.bind(1, job_id);
  auto row = query.step();
  if (!row.ok() || !*row) return false;
  auto status = query.text("status");
  return status.ok() && (*status == kMediaJobCancelRequested || *status == kMediaJobCancelled);
}

}  // namespace

JobCancelWatch::JobCancelWatch(AppState& state, std::string job_id)
    : state_(state), job_id_(std::move(job_id)), enclosing_(current_cancel_flag()), scope_(&stop_) {
  watcher_ = std::thread([this] {
    std::unique_lock lock(lock_);
    while (!ending_) {
      lock.unlock();
      bool asked = cancel_asked(state_, job_id_);
      bool stopped = asked || state_.media_work_stopping.load() || (enclosing_ && enclosing_->load());
      lock.lock();
      if (asked) cancelled_.store(true);
      if (stopped) {
        stop_.store(true);
        return;
      }
      wake_.wait_for(lock, kWatchInterval, [&] { return ending_; });
    }
  });
}

JobCancelWatch::~JobCancelWatch() {
  {
    std::lock_guard lock(lock_);
    ending_ = true;
  }
  wake_.notify_all();
  watcher_.join();
}

bool JobCancelWatch::cancelled() {
  if (cancelled_.load()) return true;
  // Stopped from outside (an enclosing watch saw the cancel first): the job
  // tells whether the user asked.
  if (stop_.load() && !ending() && cancel_asked(state_, job_id_)) cancelled_.store(true);
  return cancelled_.load();
}

}  // namespace zarvo
