// A stop request that work on one thread can see without having it handed
// through every call: code that starts long work (an index build) opens a
// `CancelScope` over its stop flag, and the waits far below it (a child
// process, a long loop) ask `cancel_requested()` and end early. Threads that
// such work starts for itself open a scope over `current_cancel_flag()`.
#pragma once

#include <atomic>

namespace zarvo {

// The error of work that ended early because its stop flag was set.
inline constexpr const char* kWorkStoppedText = "stopped before it ended";

class CancelScope {
 public:
  explicit CancelScope(const std::atomic<bool>* flag);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// True once the flag of this thread's innermost scope is set.
bool cancel_requested();
// That flag, or none outside any scope.
const std::atomic<bool>* current_cancel_flag();

}  // namespace zarvo
