// The "cli-runtime:" channels about tools: detecting a list of commands,
// discovering and listing what the environments and the host hold,
// inspecting one tool (stored with its manifest) and verifying a finished
// execution, and diagnosing a command.
#pragma once

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

Result<Json> detect_channel(AppState& state, const Json& payload);
Result<Json> discover_channel(AppState& state, const Json& payload);
Result<Json> list_tools_channel(AppState& state, const Json& payload);
Result<Json> inspect_channel(AppState& state, const Json& payload);
Result<Json> verify_channel(AppState& state, const Json& payload);
// Why and how a command would run (its environment, permissions and
// sandbox); nothing is run.
Result<Json> diagnose_channel(AppState& state, const Json& payload);

}  // namespace zarvo
