// The media runtime loop's wake-up: the loop sleeps until its next due time,
// and every change that may make work due (a new or retried job, a status
// change, a slot given back, a follow-up) wakes it at once.
#pragma once

#include <atomic>
#include <cstdint>

namespace zarvo {

// Wakes every runtime loop of the process for one more pass.
void wake_media_runtime();
// The wake count as the loop saw it before its pass.
uint64_t media_runtime_wake_count();
// Sleeps until the wake count differs from `seen`, `stop` is set or
// `until_ms` (epoch milliseconds) has come.
void wait_for_media_runtime_wake(uint64_t seen, int64_t until_ms, const std::atomic<bool>& stop);

// The longest a loop with nothing due sleeps before looking again (a guard
// for changes made by another process); tests set it long to show that
// changes wake the loop.
int64_t media_runtime_idle_pass_ms();
void set_media_runtime_idle_pass_ms(int64_t ms);

}  // namespace zarvo
