// Holding a running tree to its bounds from outside: a thread that looks at
// the tree below the run's first process (a run in its own PID namespace
// holds all its processes there, as does a keeper that adopts its orphans)
// every 20 to 50 milliseconds, counts its processes, its resident memory and its
// CPU time, reads its control group's events when it has one, and ends the
// tree the first time a bound is passed. It works where no control group
// can be made and RLIMIT_NPROC does not bind (root, or a uid the program
// shares with the rest of the desktop).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "helpers/run_cgroup.h"
#include "helpers/run_limits.h"

namespace zarvo {

class RunLimitWatch {
 public:
  // Starts watching at once; `end_tree` is called (from the watch's thread,
  // once) when a bound is passed.
  RunLimitWatch(pid_t root, const RunLimits& limits, std::optional<RunCgroup> group,
                std::function<void()> end_tree);
  RunLimitWatch(const RunLimitWatch&) = delete;
  RunLimitWatch& operator=(const RunLimitWatch&) = delete;
  // Stops the watch and removes the control group.
  ~RunLimitWatch();

  // Stops looking (the run ended); the group's events are read a last time,
  // then what is left in it is ended and it is removed (on the blocking
  // pool). Once only.
  void stop();
  // The bound that ended the run, if one did.
  RunLimitHit hit() const { return hit_.load(); }

 private:
  void watch();
  RunLimitHit look();

  const pid_t root_;
  const RunLimits limits_;
  std::optional<RunCgroup> group_;
  std::function<void()> end_tree_;
  std::atomic<RunLimitHit> hit_{RunLimitHit::kNone};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool stopped_ = false;
  int looks_ = 0;
  int young_looks_ = 0;
  std::thread thread_;
};

}  // namespace zarvo
