// The start-up's report step: when the previous run ended without a clean
// exit or a recorded crash, this run makes its "startup_recovery" report (with
// its bundle) and tells the front end with "diagnostics:report-pending".
#pragma once

namespace zarvo {

struct AppState;

// Called once by start-up after logging began and before the shell runs; the
// work happens on the blocking pool, and the event is sent once the shell has
// installed its event sink (or after a bounded wait, when none comes). Does
// nothing when the previous run ended cleanly or logging is off. The state
// must outlive the process's use of it.
void start_pending_report_check(AppState& state);

}  // namespace zarvo
