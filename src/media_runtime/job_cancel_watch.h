// Watches running media work for a reason to stop while long work of it runs
// (a provider's request, an ffmpeg merge, a download): twice a second it
// reads the job's status, and it looks at the program's end
// (`AppState::media_work_stopping`) and at the stop flag of the work it runs
// inside; once any of them asks, it sets a stop flag that the work's
// `CancelScope` sees, so a request or a child process of that work is ended
// within a second.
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
  // An empty `job_id` watches no job: only the program's end and the
  // enclosing work's stop (a channel's own media work).
  JobCancelWatch(AppState& state, std::string job_id);
  ~JobCancelWatch();
  JobCancelWatch(const JobCancelWatch&) = delete;
  JobCancelWatch& operator=(const JobCancelWatch&) = delete;

  // Whether the user cancelled the job; looked up once more when the work
  // was stopped before the watch had seen why.
  bool cancelled();
  // Whether the work was stopped because the program ends.
  bool ending() const { return state_.media_work_stopping.load(); }

 private:
  AppState& state_;
  std::string job_id_;
  const std::atomic<bool>* enclosing_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> cancelled_{false};
  std::mutex lock_;
  std::condition_variable wake_;
  bool ending_ = false;
  std::thread watcher_;
  CancelScope scope_;
};

}  // namespace zarvo
