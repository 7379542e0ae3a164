// Running a routed MCP tool call: the server's policy decides whether the
// user must approve it first; an approval is filed and the call refused
// until it is confirmed; then "tools/call" runs, announced by runtime events
// and traced in the session.
#pragma once

#include <string>

#include "core/result.h"
#include "json/json_write.h"
#include "mcp/mcp_server_config.h"
#include "tools/executor/mcp_client_calls.h"
#include "tools/executor/tool_host_context.h"
#include "tools/router/tool_route_outcome.h"

namespace zarvo {

// The call's result object, or an error text: the server's failures, or the
// approval refusal (a JSON text with code "MCP_APPROVAL_REQUIRED").
Result<Json> run_mcp_tool_call(const InteractiveToolContext& ctx, const McpToolDescriptor& entry,
                               const ToolRouteOutcome& route,
                               const McpClientCalls& client = McpClientCalls::standard());

// Whether the call needs the user's approval: always when the policy does
// not enable the tool; else by the tool's own mode, or the server's (never,
// always, or for tools that say they are destructive).
bool mcp_call_needs_approval(const McpServerRecord& record, const McpToolPolicy& policy,
                             const McpToolDescriptor& entry);

// "mcp:{serverId}:{rawToolName}:{callId}", the approval's id and source key.
std::string mcp_approval_key(const McpToolDescriptor& entry, const std::string& call_id);

// 16 hex digits of SipHash-1-3 over the arguments' compact JSON (keys
// sorted), kept in the approval so a confirmation covers these arguments only.
std::string mcp_arguments_digest(const Json& arguments);

}  // namespace zarvo
