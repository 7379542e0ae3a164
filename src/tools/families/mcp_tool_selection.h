// Which of a session's MCP tools the model sees directly and which it finds
// through tool search: all direct while few, else only the requested ones.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "mcp/mcp_tool_descriptor.h"

namespace zarvo {

struct McpToolSelection {
  std::vector<McpToolDescriptor> direct;
  std::vector<McpToolDescriptor> deferred;
  // Server ids of every kept tool, direct and deferred, ascending, once each.
  std::vector<std::string> namespaces;
  // "direct", "deferred" or empty (no tools kept).
  std::string exposure_mode;
};

// Reads "maxDirectMcpTools", "directMcpTools" and "enabledMcpServers" of the
// session metadata.
McpToolSelection select_direct_mcp_tools(const std::optional<McpToolListing>& listing, const Json* metadata);

}  // namespace zarvo
