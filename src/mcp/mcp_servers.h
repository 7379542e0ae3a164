// The configured MCP servers as a turn sees them: a copy of the store's list,
// and the tools of the enabled servers (no MCP client in this build yet).
#pragma once

#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "mcp/mcp_records.h"

namespace zarvo {

struct AppState;

// A copy of the store's MCP servers; fails only on a broken store lock.
Result<std::vector<McpServerRecord>> load_mcp_server_records(const AppState& state);

// The tool definitions of the enabled servers; "MCP not available" until the
// MCP client exists.
Result<Json> list_mcp_tools(AppState& state, const std::vector<McpServerRecord>& servers);

}  // namespace zarvo
