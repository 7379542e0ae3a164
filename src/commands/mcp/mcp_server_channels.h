// The MCP server configuration channels: add, save, get, list, enable or
// disable, remove. `approve` is true only for the window's own requests: the
// record they name is then approved to connect (the view showed the exact
// command or address first). Outside callers see env values masked.
#pragma once

#include <optional>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/mcp_records.h"

namespace zarvo {

struct McpCallerRights {
  bool approve = false;       // a window request: approves what it names
  bool show_secrets = false;  // a window request: env values in clear
};

inline constexpr McpCallerRights kMcpWindowRights{true, true};
inline constexpr McpCallerRights kMcpOutsideRights{false, false};

Json mcp_server_to_value(const McpServerRecord& record, const McpCallerRights& rights);
Json mcp_servers_to_value(const std::vector<McpServerRecord>& records, const McpCallerRights& rights);

// The record "mcp:add" would store for the payload (the stored server of
// the same id or name filling what the payload leaves out), and whether it
// replaces one; fails with the add's own texts. Nothing is stored.
struct McpAddedServer {
  McpServerRecord record;
  bool updates = false;
};
Result<McpAddedServer> mcp_added_server_record(const AppState& state, const Json& payload);

Result<Json> mcp_add_server(AppState& state, const Json& payload, const McpCallerRights& rights);
Result<Json> mcp_save_servers(AppState& state, const Json& payload, const McpCallerRights& rights);
Result<Json> mcp_get_server(AppState& state, const Json& payload, const McpCallerRights& rights);
Result<Json> mcp_list_servers(AppState& state, const McpCallerRights& rights);
Result<Json> mcp_set_server_enabled(AppState& state, const Json& payload, bool enabled, const McpCallerRights& rights);
Result<Json> mcp_remove_server(AppState& state, const Json& payload, const McpCallerRights& rights);

// The live sessions, each as its snapshot's value, for the listings' replies.
Result<Json> mcp_sessions_value(AppState& state);

// The first given text of "serverId", "id", "name"; else "缺少 serverId 或 name".
Result<std::string> mcp_server_key_arg(const Json& payload);
// The window's choice of the network for a confined server it approves
// ("network"), none when it made none.
std::optional<bool> mcp_network_choice(const Json& payload);
// A "server" record of the payload (a text there names a stored server by
// its id, else its name), else the stored server named by "serverId" or
// "id"; else "缺少 server 或 serverId".
Result<McpServerRecord> resolve_mcp_server_arg(const AppState& state, const Json& payload);

}  // namespace zarvo
