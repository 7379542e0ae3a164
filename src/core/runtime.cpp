// The process-wide task runtime.
#include "core/runtime.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "core/beside_work.h"
#include "core/cancel_scope.h"

namespace zarvo {

Runtime::Runtime(size_t task_threads, size_t max_blocking_threads, std::chrono::milliseconds blocking_keep_alive)
    : task_threads_(task_threads), tasks_(task_threads), blocking_(max_blocking_threads, blocking_keep_alive) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  tasks_.stop();
  tasks_.join();
  blocking_.shutdown();
}

Runtime& Runtime::global() {
  static Runtime* runtime = [] {
    size_t cores = std::max(2u, std::thread::hardware_concurrency());
    return new Runtime(cores, kBlockingThreadCeiling);
  }();
  return *runtime;
}

static void run_reporting(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    std::fprintf(stderr, "[Zarvo] %s\n", panic_text(std::current_exception()).c_str());
  }
}

void spawn_task(std::function<void()> fn) {
  asio::post(Runtime::global().task_pool(), [fn = std::move(fn)] { run_reporting(fn); });
}

void spawn_blocking(std::function<void()> fn) {
  Runtime::global().blocking_pool().post([fn = std::move(fn)] { run_reporting(fn); });
}

void spawn_blocking_in(TaskGroup& group, std::function<void()> fn) {
  auto ticket = std::make_shared<TaskGroup::Ticket>(group.enter());
  spawn_blocking([ticket = std::move(ticket), fn = std::move(fn)] { fn(); });
}

void run_beside_in(BlockingPool& pool, std::function<void()> beside, const std::function<void()>& here) {
  PooledWork work(pool, std::move(beside), current_cancel_flag());
  std::exception_ptr failure, beside_failure;
  try {
    here();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    work.join();
  } catch (...) {
    beside_failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  if (beside_failure) std::rethrow_exception(beside_failure);
}

void run_beside(std::function<void()> beside, const std::function<void()>& here) {
  run_beside_in(Runtime::global().blocking_pool(), std::move(beside), here);
}

void TimerHandle::cancel() {
  if (timer_) timer_->cancel();
}

TimerHandle run_after(std::chrono::milliseconds delay, std::function<void()> fn) {
  auto timer = std::make_shared<asio::steady_timer>(Runtime::global().task_pool(), delay);
  timer->async_wait([timer, fn = std::move(fn)](const std::error_code& ec) {
    if (!ec) run_reporting(fn);
  });
  return TimerHandle(timer);
}

}  // namespace zarvo
