// Running one job execution from its lease to its outcome: lease, start, the
// front end told, the heartbeat kept while the agent turn runs, then the
// completion or the failure recorded and told. Blocks until the turn ends.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Held by a tick pass from its change that queues executions until it has
// sent their "task.enqueued" events, and by a lease while it claims one:
// no run's "task.start" comes before the event of its queueing. Taken
// before the store lock, never inside it.
std::mutex& queued_runs_told_lock();

// The next due execution, or the one named. Answers none when nothing may
// run, the agent's error text when the turn failed (recorded too), else
// {"success": true, "executionId", "definitionId", "status": "succeeded",
// "result", "backgroundStatus": "completed", "title", "kind"}.
Result<std::optional<Json>> run_job_execution(AppState& state, const std::optional<std::string>& execution_id);

}  // namespace zarvo
