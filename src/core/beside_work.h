// Work handed to a thread of the blocking pool and taken up once, by a pool
// thread or by whoever waits for it, whichever comes first: a wait never
// waits for work no thread has started (it runs it itself), so it may be made
// from a job of the pool, and a full or stopped pool leaves the work to the
// waiter. The pool's threads are kept between jobs, so work handed over
// often starts no thread of its own.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace zarvo {

class BlockingPool;

class PooledWork {
 public:
  PooledWork() = default;
  // Hands `work` to `pool`; it runs in a cancel scope over `stop` (none
  // when null), on whichever thread takes it up.
  PooledWork(BlockingPool& pool, std::function<void()> work, const std::atomic<bool>* stop);
  PooledWork(PooledWork&&) noexcept = default;
  // Waits for the work it held first (as `join`, dropping what it threw).
  PooledWork& operator=(PooledWork&& other) noexcept;
  PooledWork(const PooledWork&) = delete;
  PooledWork& operator=(const PooledWork&) = delete;
  ~PooledWork();

  bool valid() const { return shared_ != nullptr; }
  // Runs the work here when no thread has taken it up, else waits for it to
  // end; then throws what it threw. Empty afterwards.
  void join();

 private:
  struct State;
  std::shared_ptr<State> shared_;
};

}  // namespace zarvo
