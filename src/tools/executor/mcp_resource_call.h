// The model's three tools over the MCP servers' resources: list resources,
// list resource templates (of every enabled server, or of the one named)
// and read one resource of a named server.
#pragma once

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/mcp_client_calls.h"
#include "tools/executor/tool_host_context.h"
#include "tools/router/tool_route_outcome.h"

namespace zarvo {

// The result object ("mcp_resources", "mcp_resource_templates" or
// "mcp_resource"), or an error text.
Result<Json> run_mcp_resource_tool(const InteractiveToolContext& ctx, const ToolRouteOutcome& route,
                                   McpResourceTool kind, const McpClientCalls& client = McpClientCalls::standard());

}  // namespace zarvo
