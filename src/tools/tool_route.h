// The tool layer's entries as the agent's tool executor calls them, in the
// order it offers a call: routing against the session's tool policy, then
// the routed targets (MCP tools and resources, tool search, shell and
// in-app commands). Each target answers none for a call that is not its own.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"
#include "tools/router/tool_route_outcome.h"

namespace zarvo {

// A routed target's answer: none when the call is not its own, else the
// value or the error text.
using ToolTargetAnswer = std::optional<Result<Json>>;

// Lists the MCP tools (a failed listing routes without them), resolves the
// session's tool policy and routes the call; a refusal is the error text.
Result<ToolRouteOutcome> dispatch_routed_tool_call(const InteractiveToolContext& ctx, const std::string& tool_name,
                                                   const Json& arguments);
// Always answers: the call was routed to this MCP tool.
ToolTargetAnswer execute_mcp_tool_call(const InteractiveToolContext& ctx, const McpToolTarget& target,
                                       const ToolRouteOutcome& route);
// Always answers: the call was routed to this MCP resource tool.
ToolTargetAnswer execute_mcp_resource_tool(const InteractiveToolContext& ctx, const ToolRouteOutcome& route,
                                           McpResourceTool which);
// Answers "tool_search" (the routed name compared exactly). The deferred MCP
// tools it finds for a session are requested as the session's direct tools
// ("directMcpTools") and answered as available this turn once exposed.
ToolTargetAnswer dispatch_tool_search_call(const InteractiveToolContext& ctx, const ToolRouteOutcome& route);
// Answers "shell" and "workflow" (the routed name compared exactly).
ToolTargetAnswer dispatch_shell_tool_call(const InteractiveToolContext& ctx, const ToolRouteOutcome& route);

// The workspace text search of the resource tool's "search" actions.
Result<Json> run_workspace_search(AppState& state, const std::optional<std::string>& session_id, const Json& arguments);

}  // namespace zarvo
