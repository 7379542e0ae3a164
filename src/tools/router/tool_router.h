// The tool router: decides against the session's tool policy whether a model
// tool call may run and what it is (a host tool family with its legacy form
// translated, a direct MCP tool, or an MCP resource tool), or refuses it with
// a coded JSON text. Pure: no state, no lock, no I/O.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/families/session_tool_policy.h"
#include "tools/router/tool_route_outcome.h"

namespace zarvo {

// The routed call, or the refusal text as a refused error.
Result<ToolRouteOutcome> route_tool_call(const SessionToolPolicy& policy, const std::string& tool_name,
                                         const Json& arguments);

// The refusal text for a "workflow" call's action, or none when the router
// does not object (the action may run, or the call names none).
std::optional<std::string> route_workflow_action(const SessionToolPolicy& policy, const Json& arguments);

// Whether the policy offers a tool of this name: a visible tool, an internal
// family (of the name or the name itself), an MCP tool, or an MCP resource
// tool when the session has MCP servers.
bool is_offered_tool(const SessionToolPolicy& policy, const std::string& name);

// "list_mcp_resources", "list_mcp_resource_templates", "read_mcp_resource".
std::optional<McpResourceTool> mcp_resource_tool_of(std::string_view name);

}  // namespace zarvo
