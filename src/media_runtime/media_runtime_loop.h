// The media runtime: one scheduler loop per application state, started on
// demand (start-up, a new or retried job), making a pass every 350 ms
// (time-outs, lease recovery, follow-ups, then the eight claims), stopped at
// exit; and its diagnostics.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "media_runtime/media_runtime_slots.h"

namespace zarvo {

inline constexpr int64_t kMediaDispatchTickMs = 350;

// What the state records of its running runtime.
struct MediaRuntimeHandle {
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<MediaRuntimeSlots> slots = std::make_shared<MediaRuntimeSlots>();
  std::thread loop;
  // Stops the loop and waits for its pass.
  ~MediaRuntimeHandle();
};

// Starts the loop unless one runs: true when it started one now.
Result<bool> restore_media_runtime(AppState& state);
bool media_runtime_started(const AppState& state);
// Stops the loop and waits for its pass to end (tasks it started go on).
void stop_media_runtime(AppState& state);
// The program's end: the loop stops and starts no more, and running media
// work (tasks, a channel's ffmpeg or provider request) stops within a
// second, leaving its job as it stands for the next start.
void stop_media_work(AppState& state);
// Counts by kind and status, due video polls, leased jobs and the limits.
Result<Json> media_runtime_diagnostics(const AppState& state);

// One pass of the loop (tests drive passes themselves).
void run_media_runtime_pass(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots);

// Starts the task of a claimed attempt on the blocking pool (the state
// waits for it before it ends); the task gives its slot back.
void start_media_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, const MediaTaskKind& kind,
                      MediaJobRecord job);

}  // namespace zarvo
