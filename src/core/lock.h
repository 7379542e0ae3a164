// Guarded<T>: a value behind a mutex that reports itself broken instead of
// crashing. A lock is broken when a closure holding it ends by an exception;
// from then on every access fails with the lock's broken text
// ("状态锁已损坏" for the store, "<name> lock 已损坏" for the others).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "core/result.h"

namespace zarvo {

// The broken text of the lock guarding a runtime called `name`.
inline std::string broken_lock_text(const std::string& name) { return name + " lock 已损坏"; }

// The broken text of the store lock.
inline constexpr const char* kStoreLockBroken = "状态锁已损坏";

template <class T>
class Guarded {
 public:
  explicit Guarded(std::string broken_text, T value = T{})
      : broken_text_(std::move(broken_text)), value_(std::move(value)) {}

  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Runs fn(T&) under the lock. Returns the closure's result wrapped in a
  // Result, or the broken text. An exception leaving fn marks the lock broken
  // and is rethrown (it is a bug; the task boundary reports it).
  template <class Fn>
  auto with(Fn&& fn) -> Result<
      std::conditional_t<std::is_void_v<std::invoke_result_t<Fn, T&>>, std::monostate, std::invoke_result_t<Fn, T&>>> {
    using R = std::invoke_result_t<Fn, T&>;
    std::unique_lock lock(mutex_);
    if (broken_.load()) return Error{broken_text_};
    try {
      if constexpr (std::is_void_v<R>) {
        fn(value_);
        return std::monostate{};
      } else {
        return fn(value_);
      }
    } catch (...) {
      broken_.store(true);
      throw;
    }
  }

  bool broken() const { return broken_.load(); }
  // For tests of the broken path.
  void mark_broken() { broken_.store(true); }
  const std::string& broken_text() const { return broken_text_; }

 private:
  std::string broken_text_;
  std::mutex mutex_;
  std::atomic<bool> broken_{false};
  T value_;
};

}  // namespace zarvo
