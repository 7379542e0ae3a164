// The MCP diagnostic channels: probing a server, one request of the allowed
// methods, the three listings (recorded into a chat session when the
// payload names one), the live sessions and disconnecting them, and the
// configured sign-in state.
#pragma once

#include "app_state/app_state.h"
#include "commands/mcp/mcp_server_channels.h"
#include "core/result.h"
#include "json/json_write.h"
#include "mcp/mcp_session_snapshot.h"

namespace zarvo {

Result<Json> mcp_test_server(AppState& state, const Json& payload, const McpCallerRights& rights);
Result<Json> mcp_call_method(AppState& state, const Json& payload, const McpCallerRights& rights);
// What the model and outside callers are answered for a server the user
// approved and switched off: only the window starts it.
inline constexpr std::string_view kMcpServerNotEnabled = "MCP 服务器未启用";

// "tools/list", "resources/list" or "resources/templates/list".
Result<Json> mcp_list_capability(AppState& state, const Json& payload, const std::string& method,
                                 const McpCallerRights& rights);
Result<Json> mcp_list_sessions(AppState& state);
Result<Json> mcp_disconnect_server(AppState& state, const Json& payload);
Result<Json> mcp_disconnect_all(AppState& state);
Result<Json> mcp_oauth_status_channel(AppState& state, const Json& payload);

// The tool result of one diagnostic request in a chat session.
Status record_mcp_call_success(AppState& state, const std::string& session_id, const std::string& method,
                               const McpServerRecord& server, const McpCallOutcome& outcome);
Status record_mcp_call_failure(AppState& state, const std::string& session_id, const std::string& method,
                               const McpServerRecord& server, const std::string& error);

}  // namespace zarvo
