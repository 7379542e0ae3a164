// The "agent-runs:" channels: listing runs (all, by status, the active
// ones), reading one run with its events and log lines, and cancelling a
// run together with its runtime task, its session's chat turn and the
// turn's streaming curl child.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> agent_runs_list(AppState& state, const Json& payload);
Result<Json> agent_runs_list_active(AppState& state, const Json& payload);
Result<Json> agent_runs_get(AppState& state, const Json& payload);
Result<Json> agent_runs_events(AppState& state, const Json& payload);
// "agent-runs:logs" and "agent-runs:tail".
Result<Json> agent_runs_logs(AppState& state, const Json& payload);
Result<Json> agent_runs_cancel(AppState& state, const Json& payload);

}  // namespace zarvo
