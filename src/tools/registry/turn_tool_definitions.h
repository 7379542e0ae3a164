// The function-tool definitions a turn sends to the model: the policy's
// built-in tools, the three MCP resource tools when the session has MCP
// tools, then its direct MCP tools; and the catalog definitions of a mode.
#pragma once

#include <string>

#include "json/json_write.h"
#include "mcp/mcp_tool_descriptor.h"
#include "tools/families/session_tool_policy.h"

namespace zarvo {

// Built-ins in the policy's order (Operate over its direct actions when it
// has any), then the MCP resource tools, then the direct MCP tools.
Json tool_definitions_of_policy(const SessionToolPolicy& policy);

// The definition of one MCP tool: its description (else title, else a
// default) naming its server, its input schema made an object schema.
Json mcp_tool_definition(const McpToolDescriptor& tool);

// list_mcp_resources, list_mcp_resource_templates and read_mcp_resource.
Json mcp_resource_tool_definitions();

// The catalog's definitions of the mode's built-in tools (Operate unnarrowed).
Json runtime_mode_tool_definitions(const std::string& runtime_mode);

}  // namespace zarvo
