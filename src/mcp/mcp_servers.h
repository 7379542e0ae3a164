// The configured MCP servers as a turn sees them: a copy of the store's list
// and the fingerprint of a tool listing; the listing and the requests are
// the client manager's (mcp_manager.h).
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/mcp_records.h"
#include "mcp/mcp_manager.h"
#include "mcp/mcp_session_snapshot.h"
#include "mcp/mcp_tool_descriptor.h"

namespace zarvo {

struct AppState;

// A copy of the store's MCP servers in store order; fails only on a broken
// store lock.
Result<std::vector<McpServerRecord>> load_mcp_server_records(const AppState& state);

// The fingerprint of a listing: 16 lower-case hex digits of SipHash-1-3
// (zero key) over each tool's server id, raw name, callable name and compact
// input schema, each followed by the byte 0xFF.
std::string mcp_tool_listing_fingerprint(const std::vector<McpToolDescriptor>& tools);

}  // namespace zarvo
