// The torvane agent's runtime restore at start-up: it starts the scheduler's
// loops.
#include "torvane/torvane_runtime_restore.h"

#include "app_state/store_access.h"
#include "scheduler/scheduler_loops.h"
#include "torvane/torvane_records.h"

namespace zarvo {

Status restore_torvane_runtime(AppState& state) {
  ZARVO_TRY_ASSIGN(bool wanted, with_store(state, [](const AppStore& store) {
                     const TorvaneStateRecord& runner = store_torvane_state(store);
                     return runner.enabled && (runner.is_ticking || !runner.scheduled_tasks.empty() ||
                                               !runner.long_cycle_tasks.empty());
                   }));
  if (!wanted || scheduler_loops_running(state)) return {};
  return start_scheduler_loops(state);
}

}  // namespace zarvo
