// The torvane agent's runtime restore: at start-up and on every start it
// marks an enabled runner holding tasks as ticking and starts the scheduler's
// loops, one pair at most.
#include "torvane/torvane_runtime_restore.h"

#include "scheduler/scheduler_loops.h"
#include "torvane/torvane_runner_control.h"

namespace zarvo {

Status restore_torvane_runtime(AppState& state) {
  ZARVO_TRY_ASSIGN(TorvaneRestorePlan plan, read_torvane_runner_restore_plan(state));
  if (plan.mark) (void)mark_torvane_runner_ticking(state);
  if (!plan.run || scheduler_loops_running(state)) return {};
  return start_scheduler_loops(state);
}

}  // namespace zarvo
