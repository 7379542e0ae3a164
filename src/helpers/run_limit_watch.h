// Holding a running tree to its bounds from outside: a thread that looks at
// the tree below the run's first process (a run in its own PID namespace
// holds all its processes there, as does a keeper that adopts its orphans)
// every 20 to 50 milliseconds (or the thread that waits for the run does, in
// its wait), counts its processes, its resident memory and its
// CPU time, reads its control group's events when it has one, and ends the
// tree the first time a bound is passed. It works where no control group
// can be made and RLIMIT_NPROC does not bind (root, or a uid the program
// shares with the rest of the desktop).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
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
  // Who looks: a thread of the watch's own, or the thread that waits for
  // the run (`look_when_due`) until it hands the watch over (`go_on_alone`).
  enum class Looker { kOwnThread, kWaitingThread };
  // Starts watching at once; `end_tree` is called (from the looking
  // thread, once) when a bound is passed.
  RunLimitWatch(pid_t root, const RunLimits& limits, std::optional<RunCgroup> group, std::function<void()> end_tree,
                Looker looker = Looker::kOwnThread);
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
  // For the waiting thread: looks when a look is due; answers how long until
  // the next one (a long time once a bound was met or the watch went on
  // alone).
  std::chrono::milliseconds look_when_due();
  // The looks go on on a thread of the watch's own (once; nothing after
  // stop).
  void go_on_alone();

 private:
  void watch();
  RunLimitHit look();
  std::chrono::milliseconds look_interval();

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
  // While the waiting thread looks: when its next look is due.
  bool waiting_thread_looks_ = false;
  std::chrono::steady_clock::time_point next_look_;
  std::thread thread_;
};

}  // namespace zarvo
