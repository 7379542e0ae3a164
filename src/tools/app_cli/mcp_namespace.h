// The MCP namespace of the command tool: the application's MCP servers and
// sessions looked after through the "mcp:" channels. The model's calls reach
// the channels' outside bodies, which approve nothing: a server the model
// adds or names never connects until the user approves it.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/app_cli/cli_options.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

// The request of a verb naming a stored server: options under the payload,
// kept when it has "serverId", "id" or "name", else given the first
// positional word as "serverId"; else `missing`.
Result<Json> mcp_server_id_payload(const ParsedCliOptions& options, const Json& payload, const std::string& missing);

Result<Json> app_cli_mcp_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                const Json& payload);

}  // namespace zarvo
