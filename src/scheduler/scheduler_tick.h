// The scheduler tick's work on the store: the definitions kept in step with
// the tasks and, while the runner is enabled and ticking, lost leases
// expired, waiting retries re-queued, due runs queued, the tick times
// stamped; and when the next pass is due. A pure step on a store the caller
// holds, with the time handed in.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app_state/scheduler_runtime_record.h"

namespace zarvo {

struct AppStore;
struct TorvaneStateRecord;

// The longest the tick sleeps with nothing due.
inline constexpr int64_t kLongestTickSleepMs = 60'000;
// When a maintenance pass left no later time, the next one waits this long.
inline constexpr int64_t kMaintenanceRetryMs = 600'000;

struct SchedulerTickContext {
  int64_t now = 0;
  // The first pass of this process's loops: every leased or running
  // execution belongs to a process that is gone.
  bool start_up = false;
  // The clock was set (or went back) since the last pass.
  bool clock_moved = false;
  // The whole history is to be trimmed (the first pass).
  bool trim = false;
  // Otherwise, the definitions whose executions finished since the last trim.
  std::set<std::string> trim_definitions;
  // Filled by the step.
  std::vector<std::string> enqueued;
  bool requeued = false;
  bool maintenance_due = false;
  int64_t next_pass_at = 0;
};

// Enabled and ticking.
bool runner_gate_open(const TorvaneStateRecord& runner);

// The tick's store step; answers whether the store changed.
bool tick_scheduler_store(AppStore& store, SchedulerTickContext& context, const RunsInFlight& in_flight);

// The earliest moment something comes due (a definition's `nextDueAt`, a
// retry's wait, a lease's heartbeat deadline, the next maintenance), at most
// a minute from now, and never before now.
int64_t next_scheduler_pass_at(const AppStore& store, int64_t now_ms, const RunsInFlight& in_flight);

// How many executions one dispatch pass may run: 0 unless the runner is
// enabled and ticking, else `maxAutomationPerTick`, at least 1.
int64_t execution_dispatch_budget(const AppStore& store);

// After a maintenance pass: a `nextMaintenanceAt` still not after now moves
// ten minutes on, so a failing pass is not asked again at every tick.
// Answers whether it moved.
bool defer_stale_maintenance(AppStore& store, int64_t now_ms);

}  // namespace zarvo
