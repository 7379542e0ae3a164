// The states a media job and its attempt are stored in (and the window is
// sent), which of them end the job, and the moves between them that the
// runtime may make (`media_runtime/media_job_transitions.h` makes them).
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
// Written by earlier builds only; archive and cancel still end them.
inline constexpr std::string_view kMediaJobAccepted = "accepted";
inline constexpr std::string_view kMediaJobSubmitted = "submitted";
// In the transition table: any state the table does not name (an older
// file's), which a user's retry or cancel still moves on.
inline constexpr std::string_view kMediaJobAnyOtherState = "*";

struct MediaJobState {
  std::string_view name;
  // The job is over: nothing runs it again unless it is retried.
  bool terminal = false;
  // A task works on it while it holds the attempt's lease.
  bool worked_on = false;
};

inline constexpr std::array<MediaJobState, 13> kMediaJobStates{{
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
    {kMediaJobAccepted},
    {kMediaJobSubmitted},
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

constexpr bool is_named_media_job_status(std::string_view status) {
  for (const MediaJobState& state : kMediaJobStates)
    if (state.name == status) return true;
  return false;
}

// The still running states: a user's retry refuses them ("media job is
// already active").
constexpr bool is_active_media_job_status(std::string_view status) {
  return status == kMediaJobQueued || status == kMediaJobPolling || status == kMediaJobBinding ||
         status == kMediaJobSubmitting || status == kMediaJobDownloading;
}

struct MediaJobTransition {
  std::string_view from;
  std::string_view to;
};

// Every move a job's status may make; staying in the same state is always
// allowed. A finished job moves only back to "queued" (a user's retry).
inline constexpr MediaJobTransition kMediaJobTransitions[] = {
    // The claim of a task (the poll and download tasks keep their state).
    {kMediaJobQueued, kMediaJobSubmitting},
    // A task's steps.
    {kMediaJobSubmitting, kMediaJobPersisting},
    {kMediaJobSubmitting, kMediaJobPolling},
    {kMediaJobSubmitting, kMediaJobDownloading},
    {kMediaJobPolling, kMediaJobDownloading},
    // Completion.
    {kMediaJobSubmitting, kMediaJobCompleted},
    {kMediaJobBinding, kMediaJobCompleted},
    {kMediaJobPersisting, kMediaJobCompleted},
    {kMediaJobDownloading, kMediaJobCompleted},
    // A completion replaces a cancel asked for once the work was done (an
    // image job's pictures all recorded).
    {kMediaJobCancelRequested, kMediaJobCompleted},
    // The wait before a retry of a submission (the lease recovery's too).
    {kMediaJobSubmitting, kMediaJobQueued},
    {kMediaJobBinding, kMediaJobQueued},
    {kMediaJobPersisting, kMediaJobQueued},
    // Failure, from every unfinished state.
    {kMediaJobQueued, kMediaJobFailed},
    {kMediaJobBinding, kMediaJobFailed},
    {kMediaJobSubmitting, kMediaJobFailed},
    {kMediaJobPolling, kMediaJobFailed},
    {kMediaJobDownloading, kMediaJobFailed},
    {kMediaJobPersisting, kMediaJobFailed},
    {kMediaJobCancelRequested, kMediaJobFailed},
    {kMediaJobAccepted, kMediaJobFailed},
    {kMediaJobSubmitted, kMediaJobFailed},
    // Retries used up.
    {kMediaJobQueued, kMediaJobDeadLettered},
    {kMediaJobBinding, kMediaJobDeadLettered},
    {kMediaJobSubmitting, kMediaJobDeadLettered},
    {kMediaJobPolling, kMediaJobDeadLettered},
    {kMediaJobDownloading, kMediaJobDeadLettered},
    {kMediaJobPersisting, kMediaJobDeadLettered},
    // A cancel of a job a task holds (an archive's too) ...
    {kMediaJobBinding, kMediaJobCancelRequested},
    {kMediaJobSubmitting, kMediaJobCancelRequested},
    {kMediaJobPolling, kMediaJobCancelRequested},
    {kMediaJobDownloading, kMediaJobCancelRequested},
    {kMediaJobPersisting, kMediaJobCancelRequested},
    // ... and a cancel that ends the job at once, or the end of one asked for.
    {kMediaJobQueued, kMediaJobCancelled},
    {kMediaJobBinding, kMediaJobCancelled},
    {kMediaJobSubmitting, kMediaJobCancelled},
    {kMediaJobPolling, kMediaJobCancelled},
    {kMediaJobDownloading, kMediaJobCancelled},
    {kMediaJobPersisting, kMediaJobCancelled},
    {kMediaJobCancelRequested, kMediaJobCancelled},
    {kMediaJobAccepted, kMediaJobCancelled},
    {kMediaJobSubmitted, kMediaJobCancelled},
    {kMediaJobAnyOtherState, kMediaJobCancelled},
    // A user's retry: a new attempt of a job that no longer runs (and of a
    // "persisting" one, as above).
    {kMediaJobCancelRequested, kMediaJobQueued},
    {kMediaJobCompleted, kMediaJobQueued},
    {kMediaJobFailed, kMediaJobQueued},
    {kMediaJobCancelled, kMediaJobQueued},
    {kMediaJobDeadLettered, kMediaJobQueued},
    {kMediaJobAccepted, kMediaJobQueued},
    {kMediaJobSubmitted, kMediaJobQueued},
    {kMediaJobAnyOtherState, kMediaJobQueued},
};

// Whether the table lets a job in `from` be put into `to`.
constexpr bool media_job_transition_allowed(std::string_view from, std::string_view to) {
  if (from == to) return true;
  std::string_view row_from = is_named_media_job_status(from) ? from : kMediaJobAnyOtherState;
  for (const MediaJobTransition& move : kMediaJobTransitions)
    if (move.from == row_from && move.to == to) return true;
  return false;
}

}  // namespace zarvo
