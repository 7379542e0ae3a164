// The torvane runner's started flag: its scheduler loops run.
#include "torvane/torvane_runtime_status.h"

#include "scheduler/scheduler_loops.h"

namespace zarvo {

bool torvane_runtime_started(const AppState& state) { return scheduler_loops_running(state); }

}  // namespace zarvo
