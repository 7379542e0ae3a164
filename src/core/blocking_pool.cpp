// The growing pool of blocking threads.
#include "core/blocking_pool.h"

#include <sched.h>

#include <algorithm>
#include <system_error>
#include <thread>

namespace zarvo {

namespace {

// How long one idle thread watches the queue before it sleeps.
constexpr auto kSpinTime = std::chrono::microseconds(50);

}  // namespace

BlockingPool::BlockingPool(size_t max_threads, std::chrono::milliseconds keep_alive)
    : max_threads_(max_threads == 0 ? 1 : max_threads), keep_alive_(keep_alive) {}

BlockingPool::~BlockingPool() { shutdown(); }

void BlockingPool::post(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    job = nullptr;  // dropped outside the lock: its captures may do work when destroyed
    return;
  }
  queue_.push_back(std::move(job));
  queued_.store(queue_.size(), std::memory_order_release);
  // Wake a sleeping thread only for a job that neither the watching thread
  // nor a thread woken earlier will take: a burst of quick calls is then
  // served by the threads already awake instead of a crowd of wake-ups.
  std::shared_ptr<Sleeper> woken;
  if (queue_.size() > (spinning_ ? 1 : 0) + waking_) {
    // A job this soon after the last one ended would have been seen by a
    // watch: the threads watch again.
    if (!watch_pays_ && !spinning_ && std::chrono::steady_clock::now() - last_job_end_ < kSpinTime) watch_pays_ = true;
    woken = take_sleeper();
  }
  grow_if_backlogged();
  lock.unlock();
  // Woken after the lock is released, so that the thread does not wake
  // only to wait for the lock this one still holds.
  if (woken) woken->wake.notify_one();
}

std::shared_ptr<BlockingPool::Sleeper> BlockingPool::take_sleeper() {
  if (sleepers_.empty()) return nullptr;
  std::shared_ptr<Sleeper> sleeper = std::move(sleepers_.back());
  sleepers_.pop_back();
  sleeper->woken = true;
  ++waking_;
  return sleeper;
}

void BlockingPool::grow_if_backlogged() {
  size_t free_threads = sleepers_.size() + waking_ + (spinning_ ? 1 : 0);
  if (starting_ || stopping_ || queue_.size() <= free_threads || threads_ >= max_threads_) return;
  ++threads_;
  starting_ = true;
  try {
    std::thread([this] { worker_loop(); }).detach();
  } catch (const std::system_error&) {
    // Out of threads: the queued jobs wait for the threads there are.
    --threads_;
    starting_ = false;
  }
}

bool BlockingPool::spin_for_work() const {
  auto until = std::chrono::steady_clock::now() + kSpinTime;
  for (unsigned round = 1;; ++round) {
    if (queued_.load(std::memory_order_acquire) > 0) return true;
    if (round % 64 == 0 && std::chrono::steady_clock::now() >= until) return false;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}

void BlockingPool::worker_loop() {
  const auto me = std::make_shared<Sleeper>();
  std::unique_lock lock(mutex_);
  starting_ = false;
  grow_if_backlogged();
  for (;;) {
    if (queue_.empty() && !stopping_ && !spinning_ && watch_pays_) {
      spinning_ = true;
      lock.unlock();
      const bool arrived = spin_for_work();
      lock.lock();
      spinning_ = false;
      if (!arrived) watch_pays_ = false;
    }
    bool expired = false;
    while (queue_.empty() && !stopping_ && !expired) {
      me->woken = false;
      sleepers_.push_back(me);
      const auto until = std::chrono::steady_clock::now() + keep_alive_;
      if (me->wake.wait_until(lock, until, [&] { return me->woken; })) {
        --waking_;
        continue;
      }
      // Not chosen within the keep-alive time: off the list, and the thread ends.
      sleepers_.erase(std::find(sleepers_.begin(), sleepers_.end(), me));
      expired = true;
    }
    if (queue_.empty()) break;
    std::function<void()> job = std::move(queue_.front());
    queue_.pop_front();
    queued_.store(queue_.size(), std::memory_order_release);
    lock.unlock();
    job();
    job = nullptr;  // the job's captures end before the thread looks for more work
    // A job's last act is often a wake-up (its reply), and the kernel may
    // place the woken thread on this CPU: the thread gives way to it once
    // before it watches the queue, so that it runs now, not after the watch.
    sched_yield();
    lock.lock();
    last_job_end_ = std::chrono::steady_clock::now();
  }
  if (--threads_ == 0) all_ended_.notify_all();
}

void BlockingPool::shutdown() {
  std::deque<std::function<void()>> dropped;
  std::vector<std::shared_ptr<Sleeper>> woken;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
    queued_.store(0, std::memory_order_release);
    while (auto sleeper = take_sleeper()) woken.push_back(std::move(sleeper));
  }
  for (const auto& sleeper : woken) sleeper->wake.notify_one();
  dropped.clear();
  std::unique_lock lock(mutex_);
  all_ended_.wait(lock, [&] { return threads_ == 0; });
}

size_t BlockingPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

size_t BlockingPool::sleeping_count() const {
  std::lock_guard lock(mutex_);
  return sleepers_.size();
}

}  // namespace zarvo
