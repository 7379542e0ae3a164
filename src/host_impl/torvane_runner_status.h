// The torvane runner's status view: every field of the runner state but its
// projects, with the scheduled and long-cycle tasks keyed by id (a later task
// of the same id wins). The "torvane:runner-status" event and channel carry
// it; it costs the tasks, never the projects.
#pragma once

#include "json/json_write.h"
#include "torvane/torvane_records.h"

namespace zarvo {

Json torvane_runner_status_json(const TorvaneStateRecord& runner);

}  // namespace zarvo
