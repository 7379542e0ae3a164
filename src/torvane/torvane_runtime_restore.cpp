// The torvane agent's runtime restore: at start-up and on every start it
// marks an enabled runner holding tasks as ticking and starts the scheduler's
// loops, one pair at most.
#include "torvane/torvane_runtime_restore.h"

#include "scheduler/scheduler_loops.h"
#include "torvane/torvane_runner_control.h"

namespace zarvo {

namespace {

// Marks the runner when the plan says so; answers whether the loops are to run.
Result<bool> mark_as_planned(AppState& state) {
  ZARVO_TRY_ASSIGN(TorvaneRestorePlan plan, read_torvane_runner_restore_plan(state));
  if (plan.mark) (void)mark_torvane_runner_ticking(state);
  return plan.run;
}

}  // namespace

Status restore_torvane_runtime(AppState& state) {
  ZARVO_TRY_ASSIGN(bool run, mark_as_planned(state));
  if (!run || scheduler_loops_running(state)) return {};
  return start_scheduler_loops(state);
}

Status mark_torvane_runtime_for_restore(AppState& state) {
  auto planned = mark_as_planned(state);
  if (!planned.ok()) return Error{planned.error()};
  return {};
}

}  // namespace zarvo
