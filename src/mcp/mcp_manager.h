// The MCP client manager: at most one live session per server
// configuration, opened on first use (only for an approved server) and
// reused; requests bounded by the server's time-outs; the tool list offered
// to the model, cached for 30 seconds; snapshots of the live sessions. One
// manager per application state; dropping it closes every session.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "mcp/mcp_session_snapshot.h"
#include "mcp/mcp_tool_descriptor.h"
#include "records/mcp_records.h"

namespace zarvo {

struct AppState;
struct McpManager;

// The state's manager, made on first use.
McpManager& mcp_manager(AppState& state);

struct McpServerTestOutcome {
  std::string message;  // "连接成功"
  std::string detail;
  McpSessionSnapshot session;
  McpCapabilitySnapshot capabilities;
};

// {"args","command","enabled","env","transport","url"} as compact sorted
// JSON, each env value as the first 16 hex digits of its SHA-256.
std::string mcp_server_fingerprint(const McpServerRecord& record);
// The id (else name, else transport) with ':' as '_', "::", the fingerprint.
std::string mcp_session_key(const McpServerRecord& record);

// The descriptors of the listed tools, named for the model and sorted by name.
std::vector<McpToolDescriptor> build_mcp_tool_catalog(const std::vector<std::pair<McpServerRecord, Json>>& listed);

Result<McpToolListing> list_mcp_tools(AppState& state, const std::vector<McpServerRecord>& servers);
Result<McpCallOutcome> call_mcp_tool(AppState& state, const std::vector<McpServerRecord>& servers,
                                     const McpToolDescriptor& tool, const Json& arguments);
Result<McpCallOutcome> mcp_read_resource(AppState& state, const McpServerRecord& server, const std::string& uri);
// Whether a list request follows "nextCursor" to one merged answer (kept in
// the capability cache) or is sent once, exactly as given.
enum class McpPaging { FollowCursor, AsGiven };

Result<McpCallOutcome> call_mcp_method_direct(AppState& state, const McpServerRecord& server, const std::string& method,
                                              const Json& params, McpPaging paging = McpPaging::FollowCursor);
Result<McpServerTestOutcome> test_mcp_server_session(AppState& state, const McpServerRecord& server);
Result<std::optional<McpSessionSnapshot>> mcp_session_snapshot_for(AppState& state, const McpServerRecord& server);
Result<std::vector<McpSessionSnapshot>> list_mcp_session_snapshots(AppState& state);
Result<bool> disconnect_mcp_session(AppState& state, const McpServerRecord& server);
Result<size_t> disconnect_all_mcp_sessions(AppState& state);
Status retain_mcp_sessions(AppState& state, const std::vector<McpServerRecord>& servers);

}  // namespace zarvo
