// The team tool channels: the advertised tools, the team MCP server's
// contract, and one tool call run on the locked store.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> team_runtime_list_tools(AppState& state, const Json& payload);
Result<Json> team_runtime_mcp_contract(AppState& state, const Json& payload);
Result<Json> team_runtime_execute_tool(AppState& state, const Json& payload);
Result<Json> team_runtime_execute_mcp_tool(AppState& state, const Json& payload);
Result<Json> team_runtime_list_agent_backends(AppState& state, const Json& payload);

}  // namespace zarvo
