// The runner's control channels: start, stop, settings, one run now, the
// deprecated project switch, and the four task changes that announce the
// runner's status afterwards.
#pragma once

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// Switched on in the store, then the loops restored (one pair at most); the
// status JSON is both the event and the answer.
Result<Json> start_torvane_runner(AppState& state, const Json& payload);
// The loops end first, then the runner is switched off.
Result<Json> stop_torvane_runner(AppState& state, const Json& payload);
Result<Json> set_torvane_runner_config(AppState& state, const Json& payload);
// One runner turn on the run-now prompt (the payload is not read):
// {success, status, run}.
Result<Json> handle_runner_run_now(AppState& state, const Json& payload);
// A store holding no scheduled task, no long-cycle task and no work item is
// filled from the active space's folders (read with no lock held); a store
// in use loads nothing. The stored runner state is kept unless it is still
// the initial one.
Status load_active_space_into_empty_store(AppState& state);
// The fill (its failure dropped), then the status view; no event.
Result<Json> torvane_runner_status_channel(AppState& state, const Json& payload);
// {success: true, deprecated: true}; nothing changes.
Result<Json> set_torvane_runner_project(AppState& state, const Json& payload);

Result<Json> remove_scheduled_task_channel(AppState& state, const Json& payload);
Result<Json> remove_long_cycle_task_channel(AppState& state, const Json& payload);
Result<Json> set_scheduled_task_enabled_channel(AppState& state, const Json& payload);
Result<Json> set_long_cycle_task_enabled_channel(AppState& state, const Json& payload);

}  // namespace zarvo
