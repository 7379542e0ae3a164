// The states a media job and its attempt are stored in (and the window is
// sent) and which of them end the job.
#pragma once

#include <array>
#include <string_view>

namespace zarvo {

inline constexpr std::string_view kMediaJobQueued = "queued";
inline constexpr std::string_view kMediaJobBinding = "binding";
inline constexpr std::string_view kMediaJobSubmitting = "submitting";
inline constexpr std::string_view kMediaJobPolling = "polling";
inline constexpr std::string_view kMediaJobDownloading = "downloading";
inline constexpr std::string_view kMediaJobPersisting = "persisting";
inline constexpr std::string_view kMediaJobCancelRequested = "cancel_requested";
inline constexpr std::string_view kMediaJobCompleted = "completed";
inline constexpr std::string_view kMediaJobFailed = "failed";
inline constexpr std::string_view kMediaJobCancelled = "cancelled";
inline constexpr std::string_view kMediaJobDeadLettered = "dead_lettered";

struct MediaJobState {
  std::string_view name;
  // The job is over: nothing runs it again unless it is retried.
  bool terminal = false;
  // A task works on it while it holds the attempt's lease.
  bool worked_on = false;
};

inline constexpr std::array<MediaJobState, 11> kMediaJobStates{{
    {kMediaJobQueued},
    {kMediaJobBinding, false, true},
    {kMediaJobSubmitting, false, true},
    {kMediaJobPolling},
    {kMediaJobDownloading, false, true},
    {kMediaJobPersisting, false, true},
    {kMediaJobCancelRequested},
    {kMediaJobCompleted, true},
    {kMediaJobFailed, true},
    {kMediaJobCancelled, true},
    {kMediaJobDeadLettered, true},
}};

// True for "completed", "failed", "cancelled" and "dead_lettered".
constexpr bool is_terminal_media_job_status(std::string_view status) {
  for (const MediaJobState& state : kMediaJobStates)
    if (state.name == status) return state.terminal;
  return false;
}

// True for the states a task holds the job in while it works on it.
constexpr bool is_worked_on_media_job_status(std::string_view status) {
  for (const MediaJobState& state : kMediaJobStates)
    if (state.name == status) return state.worked_on;
  return false;
}

}  // namespace zarvo
