// A value a higher layer installs for a lower one at start-up (a function,
// or a record of functions), behind a lock of its own; readers take a copy
// and call it without the lock. An owner keeps its hook in a function-local
// pointer that is never deleted, since work finishing at exit may still ask.
#pragma once

#include <mutex>
#include <utility>

namespace zarvo {

template <class T>
class InstalledHook {
 public:
  void install(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

  // A copy of what was installed last (T{} before any install).
  T current() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace zarvo
