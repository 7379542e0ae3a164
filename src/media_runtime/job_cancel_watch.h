// Watches a running job for a cancellation while long work of it runs (an
// ffmpeg merge, a download): twice a second it reads the job's status and,
// once the user cancelled it, sets a stop flag that the work's `CancelScope`
// sees, so a child process of that job is ended within a second.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "app_state/app_state.h"
#include "core/cancel_scope.h"

namespace zarvo {

class JobCancelWatch {
 public:
  JobCancelWatch(AppState& state, std::string job_id);
  ~JobCancelWatch();
  JobCancelWatch(const JobCancelWatch&) = delete;
  JobCancelWatch& operator=(const JobCancelWatch&) = delete;

  bool cancelled() const { return cancelled_.load(); }

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex lock_;
  std::condition_variable wake_;
  bool ending_ = false;
  std::thread watcher_;
  CancelScope scope_;
};

}  // namespace zarvo
