// The process-wide task runtime.
#include "core/runtime.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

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

namespace {

// The work handed to the pool by `run_beside_in`: taken once, by a pool
// thread or by the caller, whichever comes first.
struct BesideWork {
  std::function<void()> work;
  const std::atomic<bool>* stop = nullptr;
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable ended;
  bool taken = false, done = false;

  bool take() {
    std::lock_guard lock(mutex);
    return !std::exchange(taken, true);
  }
  void run() {
    CancelScope scope(stop);
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  }
};

}  // namespace

void run_beside_in(BlockingPool& pool, std::function<void()> beside, const std::function<void()>& here) {
  auto shared = std::make_shared<BesideWork>();
  shared->work = std::move(beside);
  shared->stop = current_cancel_flag();
  pool.post([shared] {
    if (!shared->take()) return;
    shared->run();
    {
      std::lock_guard lock(shared->mutex);
      shared->done = true;
    }
    shared->ended.notify_one();
  });
  std::exception_ptr failure;
  try {
    here();
  } catch (...) {
    failure = std::current_exception();
  }
  if (shared->take()) {
    shared->run();
  } else {
    std::unique_lock lock(shared->mutex);
    shared->ended.wait(lock, [&] { return shared->done; });
  }
  if (failure) std::rethrow_exception(failure);
  if (shared->failure) std::rethrow_exception(shared->failure);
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
