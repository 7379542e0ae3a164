// MCP configurations that other clients on this computer keep: ".mcp.json"
// and "mcp.json" in the working folder, "~/.codex/mcp.json" and the Claude
// desktop application's "claude_desktop_config.json" under the XDG config
// folder. Read only: regular files of at most 1 MiB; anything else is skipped.
#pragma once

#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/mcp_records.h"

namespace zarvo {

struct McpConfigSource {
  std::string path;
  std::vector<McpServerRecord> servers;  // never empty
};

// One record from one member of a configuration's "mcpServers" object.
McpServerRecord mcp_server_record_from_config_entry(const std::string& name, const Json& entry);

std::vector<McpConfigSource> discover_local_mcp_configs();

}  // namespace zarvo
