// The process-wide wake-up of the media runtime loops.
#include "media_runtime/media_runtime_wake.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "helpers/time_ids.h"

namespace zarvo {

namespace {

struct WakeSignal {
  std::mutex lock;
  std::condition_variable changed;
  uint64_t count = 0;
};

WakeSignal& wake_signal() {
  static WakeSignal* signal = new WakeSignal();
  return *signal;
}

std::atomic<int64_t>& idle_pass_ms() {
  static std::atomic<int64_t> ms{30'000};
  return ms;
}

}  // namespace

void wake_media_runtime() {
  WakeSignal& signal = wake_signal();
  {
    std::lock_guard lock(signal.lock);
    ++signal.count;
  }
  signal.changed.notify_all();
}

uint64_t media_runtime_wake_count() {
  WakeSignal& signal = wake_signal();
  std::lock_guard lock(signal.lock);
  return signal.count;
}

void wait_for_media_runtime_wake(uint64_t seen, int64_t until_ms, const std::atomic<bool>& stop) {
  WakeSignal& signal = wake_signal();
  std::unique_lock lock(signal.lock);
  while (signal.count == seen && !stop.load()) {
    int64_t left = until_ms - now_millis();
    if (left <= 0) return;
    signal.changed.wait_for(lock, std::chrono::milliseconds(left));
  }
}

int64_t media_runtime_idle_pass_ms() { return idle_pass_ms().load(); }

void set_media_runtime_idle_pass_ms(int64_t ms) { idle_pass_ms().store(ms < 1 ? 1 : ms); }

}  // namespace zarvo
