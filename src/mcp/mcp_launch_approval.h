// The user's approval for a server to connect: the SHA-256 of what would
// run or be reached ({args, bearerTokenEnvVar, command, cwd, env, transport,
// url} as compact sorted JSON), kept per server id in "mcp-approvals.json" of
// the data folder. A changed command, argument, variable, folder or address
// needs a new approval; only the window's own requests give one.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "mcp/mcp_records.h"

namespace zarvo {

std::string mcp_launch_digest(const McpServerRecord& record);
Status approve_mcp_server_launch(const McpServerRecord& record);
bool is_mcp_server_launch_approved(const McpServerRecord& record);
// Drops the server's approval (the server was removed).
Status forget_mcp_server_launch(const std::string& server_id);
// Drops the approvals of every server not in the list (the list was replaced).
Status retain_mcp_server_launches(const std::vector<McpServerRecord>& servers);

// "MCP server `<name>` has not been approved to connect; approve it in the MCP view".
std::string mcp_launch_not_approved_text(const McpServerRecord& record);

}  // namespace zarvo
