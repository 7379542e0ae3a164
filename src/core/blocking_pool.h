// BlockingPool: the threads for work that waits (files, locks, child
// processes, network requests, whole chat turns). When jobs wait in the
// queue and no thread is free, it starts one more thread, one at a time (each
// new thread starts the next while a backlog remains), up to a ceiling; past
// the ceiling jobs queue in arrival order and run as threads come free. A
// job for a sleeping thread wakes the one that went idle last, so a steady
// trickle of calls keeps running on one warm thread and the others reach
// their keep-alive time and end. A thread done with a job first gives way to
// any thread waiting for its CPU (the one its job woke, often); while jobs
// have lately been coming within a short while of each other, it then
// watches the queue for that while (one thread at a time), so a burst of
// quick calls is picked up without a wake-up, and otherwise it sleeps at
// once, leaving the CPU to others. Jobs must not wait for other jobs of the
// pool: that is what would turn a full pool into a deadlock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zarvo {

class BlockingPool {
 public:
  BlockingPool(size_t max_threads, std::chrono::milliseconds keep_alive);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Queues the job; after shutdown it is dropped unrun.
  void post(std::function<void()> job);
  // Takes no more work, drops the queued jobs and waits for the running ones.
  void shutdown();

  size_t max_threads() const { return max_threads_; }
  // Threads alive now, busy or idle.
  size_t thread_count() const;
  // Threads asleep now and not yet chosen for a job.
  size_t sleeping_count() const;

 private:
  void worker_loop();
  // Under the lock: starts one more thread when the queue holds more jobs
  // than free threads can take and none is starting yet.
  void grow_if_backlogged();
  // Without the lock: watches the queue briefly; true when a job arrived.
  bool spin_for_work() const;

  // One sleeping thread's wake-up: set under the lock by whoever chose it,
  // notified after the lock is released (shared, so that the notifier
  // still holds it while the thread may already be gone).
  struct Sleeper {
    std::condition_variable wake;
    bool woken = false;
  };
  // Under the lock: the sleeper that went idle last, taken off the list and
  // marked woken; none when no thread sleeps.
  std::shared_ptr<Sleeper> take_sleeper();

  const size_t max_threads_;
  const std::chrono::milliseconds keep_alive_;
  mutable std::mutex mutex_;
  std::condition_variable all_ended_;
  std::deque<std::function<void()>> queue_;
  std::atomic<size_t> queued_{0};  // queue_.size(), readable without the lock
  size_t threads_ = 0;
  std::vector<std::shared_ptr<Sleeper>> sleepers_;  // threads asleep and not chosen, the last idle last
  size_t waking_ = 0;                               // threads woken for a job and not yet up
  bool spinning_ = false;                           // one idle thread is watching the queue
  // Whether watching the queue has lately paid: cleared by a watch no job
  // came in, set by a job that came within the watch's time of the last
  // job's end while every thread slept.
  bool watch_pays_ = true;
  std::chrono::steady_clock::time_point last_job_end_{};
  bool starting_ = false;  // a thread was started and has not looked at the queue yet
  bool stopping_ = false;
};

}  // namespace zarvo
