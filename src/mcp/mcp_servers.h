// The configured MCP servers as a turn sees them: a copy of the store's list,
// the listing of the enabled servers' tools, and the requests a tool call
// sends through a server's session. This build has no MCP client: with an
// enabled server the listing and every request answer "MCP client not
// available"; the checks that need no server still answer as they will.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "mcp/mcp_records.h"
#include "mcp/mcp_session_snapshot.h"
#include "mcp/mcp_tool_entry.h"

namespace zarvo {

struct AppState;

inline constexpr std::string_view kMcpClientNotAvailable = "MCP client not available";

// A copy of the store's MCP servers in store order; fails only on a broken
// store lock.
Result<std::vector<McpServerRecord>> load_mcp_server_records(const AppState& state);

// The tools of the enabled servers. With no enabled server: the empty listing.
Result<McpToolListing> list_mcp_tools(AppState& state, const std::vector<McpServerRecord>& servers);

// "tools/call" of the entry's tool under its time-out, after checking that
// its server is configured and enabled and that its policy enables the tool.
Result<McpSessionAnswer> call_mcp_tool(AppState& state, const std::vector<McpServerRecord>& servers,
                                       const McpToolEntry& entry, const Json& arguments);

// One request through the server's session, connecting it first when needed.
Result<McpSessionAnswer> mcp_session_request(AppState& state, const McpServerRecord& server,
                                             const std::string& method, const Json& params);

// "resources/read" of the uri under the server's tool time-out.
Result<McpSessionAnswer> read_mcp_server_resource(AppState& state, const McpServerRecord& server,
                                                  const std::string& uri);

// The fingerprint of a listing: 16 lower-case hex digits of SipHash-1-3
// (zero key) over each tool's server id, raw name, callable name and compact
// input schema, each followed by the byte 0xFF.
std::string mcp_tool_listing_fingerprint(const std::vector<McpToolEntry>& tools);

}  // namespace zarvo
