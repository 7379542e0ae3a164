// The "cli-runtime:" channels that follow, cancel and decide executions:
// cancelling a background run, and the user's approval or denial of an
// escalation (approval runs nothing: the caller executes again).
#pragma once

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

Result<Json> cancel_execution_channel(AppState& state, const Json& payload);
Result<Json> approve_escalation_channel(AppState& state, const Json& payload);
Result<Json> deny_escalation_channel(AppState& state, const Json& payload);

}  // namespace zarvo
