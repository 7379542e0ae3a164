// Where the router sends one tool call: a host tool family, an MCP server's
// tool or one of the three MCP resource tools, with the arguments to run
// with and the tool plan fingerprint the call was judged against.
#pragma once

#include <optional>
#include <string>

#include "json/json_write.h"
#include "mcp/mcp_tool_descriptor.h"

namespace zarvo {

enum class McpResourceTool { ListResources, ListResourceTemplates, ReadResource };

// The executor's name for the MCP tool a call is routed to.
using McpToolTarget = McpToolDescriptor;

struct ToolRouteOutcome {
  // The name the call runs under: the name as sent for MCP tools and MCP
  // resource tools, else the canonical family of the translation.
  std::string normalized_tool_name;
  Json arguments;  // the routed arguments every target works on
  // A copy of the policy's direct MCP tool the call targets.
  std::optional<McpToolDescriptor> mcp_tool;
  std::optional<McpResourceTool> mcp_resource;
  std::string tool_plan_fingerprint;
};

}  // namespace zarvo
