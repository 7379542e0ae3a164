// The program's threads ask the kernel for short turns on a busy core.
#pragma once

#include <cstdint>

#include "core/result.h"

namespace zarvo {

// The turn asked for, against the kernel's own of some milliseconds: a thread
// that wakes another is not put off its core for the woken one, and a woken
// thread with time owed is let on sooner, beside CPU-bound programs. Each
// thread's share of the core stays what its priority gives it.
inline constexpr uint64_t kShortSliceNanoseconds = 200'000;

// Asks for `slice_ns` turns for the calling thread; threads and programs it
// starts afterwards keep them. A kernel that refuses the request answers an
// error, one that has no such turns ignores it; either leaves the thread as
// it was.
Status request_short_scheduler_slice(uint64_t slice_ns = kShortSliceNanoseconds);

}  // namespace zarvo
