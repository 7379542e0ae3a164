// The scheduler's part of the application state that lives in memory only:
// the runs this process carries out right now, the loops while they run, and
// the task group of their passes and runs, which the state waits for when it
// ends (the loops are stopped first).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/lock.h"
#include "core/task_group.h"

namespace zarvo {

// The runs this process is carrying out right now: no claim leases another
// execution of their definitions, and the heartbeat expiry leaves them alone
// (their agent turn is alive whatever their stamps say).
struct RunsInFlight {
  std::set<std::string> execution_ids;
  std::set<std::string> definition_ids;
};

// The running loops (scheduler/scheduler_loops.cpp).
struct SchedulerLoopHandles;

// Where the sends of the runner's status view stand
// (scheduler/runner_status_event.cpp).
struct RunnerStatusSends {
  std::mutex lock;
  // A send is coming whose view is not built yet.
  bool due = false;
  // A view is being built and sent.
  bool going = false;
  // Asked for while one went: one more follows.
  bool again = false;
  // Held while a view is built and written, so that the views go out in the
  // order they were built, the newest last.
  std::mutex sending;
};

struct SchedulerRuntimeState {
  Guarded<RunsInFlight> in_flight{broken_lock_text("scheduler runs")};
  // Filled while the loops run; taken out by their stop.
  Guarded<std::shared_ptr<SchedulerLoopHandles>> loops{broken_lock_text("scheduler loops")};
  // Set until the first tick trims the whole history.
  std::atomic<bool> trim_due{true};
  // The definitions whose executions finished here since the last tick: it
  // trims their history alone.
  Guarded<std::set<std::string>> finished_definitions{broken_lock_text("scheduler runs")};
  // Sent from a state only read, as a run's end may be.
  mutable RunnerStatusSends status_sends;
  // The passes of the loops and the runs they start. Declared last, so it is
  // destroyed first: the state waits for them while all they use lives.
  TaskGroup passes;

  SchedulerRuntimeState() = default;
  SchedulerRuntimeState(const SchedulerRuntimeState&) = delete;
  SchedulerRuntimeState& operator=(const SchedulerRuntimeState&) = delete;
  // Stops the loops; the task group then waits for the passes under way.
  ~SchedulerRuntimeState();
};

}  // namespace zarvo
