// The asynchronous runtime: a task pool for ordinary work, a separate
// blocking pool for work that waits (files, child processes, HTTP), and
// timers. Other modules schedule work only through these functions.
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

#include "core/result.h"
#include "core/task_boundary.h"

namespace zarvo {

class Runtime {
 public:
  Runtime(size_t task_threads, size_t blocking_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The process-wide runtime, made on first use.
  static Runtime& global();

  asio::thread_pool& task_pool() { return tasks_; }
  asio::thread_pool& blocking_pool() { return blocking_; }

  // Stops accepting work and joins every thread (pending work is dropped).
  void shutdown();

 private:
  asio::thread_pool tasks_;
  asio::thread_pool blocking_;
};

// Runs fn on the task pool; an escaped exception is reported on stderr.
void spawn_task(std::function<void()> fn);
// Runs fn on the blocking pool.
void spawn_blocking(std::function<void()> fn);

// Runs fn (returning Result<T> or Status) on the blocking pool; the future
// carries its result, or the text of an escaped exception.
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
