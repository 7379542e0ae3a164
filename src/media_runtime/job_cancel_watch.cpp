// The cancellation watch of a running job.
#include "media_runtime/job_cancel_watch.h"

#include "media_runtime/media_job_db.h"
#include "media_runtime/media_sql.h"

namespace zarvo {

namespace {

constexpr auto kWatchInterval = std::chrono::milliseconds(500);

bool cancel_asked(AppState& state, const std::string& job_id) {
  auto db = open_media_jobs_db(state);
  if (!db.ok()) return false;
  MediaStatement query((*db)->db, "SELECT status FROM media_jobs WHERE job_id = ?1");
  query.bind(1, job_id);
  auto row = query.step();
  if (!row.ok() || !*row) return false;
  auto status = query.text("status");
  return status.ok() && (*status == "cancel_requested" || *status == "cancelled");
}

}  // namespace

JobCancelWatch::JobCancelWatch(AppState& state, std::string job_id) : scope_(&cancelled_) {
  watcher_ = std::thread([this, &state, id = std::move(job_id)] {
    std::unique_lock lock(lock_);
    while (!ending_) {
      lock.unlock();
      bool asked = cancel_asked(state, id);
      lock.lock();
      if (asked) {
        cancelled_.store(true);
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

}  // namespace zarvo
