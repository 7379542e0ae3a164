// Pool work taken up once, by a pool thread or by its waiter.
#include "core/beside_work.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include "core/blocking_pool.h"
#include "core/cancel_scope.h"

namespace zarvo {

struct PooledWork::State {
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
    work = nullptr;
  }
};

PooledWork::PooledWork(BlockingPool& pool, std::function<void()> work, const std::atomic<bool>* stop)
    : shared_(std::make_shared<State>()) {
  shared_->work = std::move(work);
  shared_->stop = stop;
  pool.post([shared = shared_] {
    if (!shared->take()) return;
    shared->run();
    {
      std::lock_guard lock(shared->mutex);
      shared->done = true;
    }
    shared->ended.notify_one();
  });
}

PooledWork& PooledWork::operator=(PooledWork&& other) noexcept {
  if (this != &other) {
    try {
      join();
    } catch (...) {
    }
    shared_ = std::move(other.shared_);
  }
  return *this;
}

PooledWork::~PooledWork() {
  try {
    join();
  } catch (...) {
  }
}

void PooledWork::join() {
  std::shared_ptr<State> shared = std::exchange(shared_, nullptr);
  if (!shared) return;
  if (shared->take()) {
    shared->run();
  } else {
    std::unique_lock lock(shared->mutex);
    shared->ended.wait(lock, [&] { return shared->done; });
  }
  if (shared->failure) std::rethrow_exception(shared->failure);
}

}  // namespace zarvo
