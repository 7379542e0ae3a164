// The scheduler's two loops. The tick sleeps until the next moment something
// comes due (at most a minute), on a wall-clock timer that fires at once after
// a resume that slept past its time and on any clock change; each pass keeps
// the definitions in step and queues, expires and re-queues. The dispatch
// runs when the tick queued something, after a retry or a manual run and
// after each run's end: due executions one after another, up to the budget.
// Every pass is one blocking-pool job of the scheduler's task group, never
// two of one loop at once. One home has one scheduler: "scheduler.lock" in
// its data folder.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// Starts both loops unless they run already. A second process (or state) on
// the same home starts none and logs that once; it answers success all the
// same, since the running scheduler serves the home.
Status start_scheduler_loops(AppState& state);

// Stops both loops; a pass under way (a run in flight) finishes and records
// its outcome. Nothing when none run.
void stop_scheduler_loops(AppState& state);

// Whether this state's loops run.
bool scheduler_loops_running(const AppState& state);

// Something was queued, ended or re-timed: a tick pass and a dispatch pass
// come at once. From any thread, with no lock held; nothing when the loops
// do not run.
void wake_scheduler(AppState& state);

}  // namespace zarvo
