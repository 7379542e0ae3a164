// The asynchronous runtime: a task pool for short work that never blocks
// (timers, event delivery, continuations), a separate blocking pool for work
// that waits (files, locks, child processes, HTTP, whole chat turns), and
// timers. Other modules schedule work only through these functions.
//
// Capacity: the task pool has one thread per core. The blocking pool grows a
// thread per job that finds no idle thread, up to kBlockingThreadCeiling, so
// that many chat turns, subagents and scheduled jobs can each hold a thread for
// minutes; past the ceiling jobs queue and run in arrival order as threads come
// free. No job may wait for another job of either pool.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include "core/blocking_pool.h"
#include "core/result.h"
#include "core/task_boundary.h"
#include "core/task_group.h"

namespace zarvo {

// The most threads the process-wide blocking pool runs at once, and how long
// an idle one waits for work before it ends.
inline constexpr size_t kBlockingThreadCeiling = 512;
inline constexpr std::chrono::seconds kBlockingThreadKeepAlive{10};

class Runtime {
 public:
  Runtime(size_t task_threads, size_t max_blocking_threads,
          std::chrono::milliseconds blocking_keep_alive = kBlockingThreadKeepAlive);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The process-wide runtime, made on first use.
  static Runtime& global();

  asio::thread_pool& task_pool() { return tasks_; }
  BlockingPool& blocking_pool() { return blocking_; }
  size_t task_thread_count() const { return task_threads_; }

  // Stops accepting work and joins every thread (pending work is dropped).
  void shutdown();

 private:
  size_t task_threads_;
  asio::thread_pool tasks_;
  BlockingPool blocking_;
};

// Runs fn on the task pool; an escaped exception is reported on stderr. fn
// must not block.
void spawn_task(std::function<void()> fn);
// Runs fn on the blocking pool.
void spawn_blocking(std::function<void()> fn);
// Runs fn on the blocking pool as work of `group`, which counts it until fn
// has ended (or was dropped by a stopping runtime).
void spawn_blocking_in(TaskGroup& group, std::function<void()> fn);

// Runs `beside` on a thread of `pool` while the calling thread runs `here`,
// and returns when both have ended; an exception of either is thrown here
// afterwards (`here`'s first). `beside` that no thread has taken up by the
// time `here` ends runs on the calling thread instead, so the call waits
// only for work that is running: it may be made from a job of the pool,
// and a full or stopped pool leaves it sequential, never stuck. `beside`
// runs in the caller's cancel scope.
void run_beside_in(BlockingPool& pool, std::function<void()> beside, const std::function<void()>& here);
// The same on the process-wide blocking pool.
void run_beside(std::function<void()> beside, const std::function<void()>& here);

// Runs fn (returning Result<T> or Status) on the blocking pool; the future
// carries its result, or the text of an escaped exception. Never wait on the
// future from a job of the blocking pool.
template <class Fn>
auto spawn_blocking_result(Fn fn) -> std::future<decltype(fn())> {
  using R = decltype(fn());
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  spawn_blocking([promise, fn = std::move(fn)]() mutable { promise->set_value(run_guarded(fn)); });
  return future;
}

// A timer on the task pool: fn runs after `delay` unless cancelled first.
class TimerHandle {
 public:
  explicit TimerHandle(std::shared_ptr<asio::steady_timer> timer) : timer_(std::move(timer)) {}
  void cancel();

 private:
  std::shared_ptr<asio::steady_timer> timer_;
};
TimerHandle run_after(std::chrono::milliseconds delay, std::function<void()> fn);

}  // namespace zarvo
