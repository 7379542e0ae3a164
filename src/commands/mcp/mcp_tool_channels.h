// The runtime hook channels, the tool diagnostics and the import of local
// MCP configurations.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> register_runtime_hook_channel(AppState& state, const Json& payload);
Result<Json> remove_runtime_hook_channel(AppState& state, const Json& payload);
Result<Json> list_tool_diagnostics(const AppState& state);
// "ai" or "direct".
Result<Json> run_tool_diagnostic(AppState& state, const Json& payload, const std::string& mode);
Result<Json> mcp_discover_local_servers();
// The same for every caller but the window: each server outlined, with no
// value of its environment (`discovered_mcp_source_outline`).
Result<Json> mcp_discover_local_server_outlines();
// Imported servers join the stored list beside the user's (whose servers stay
// as they are), switched off and approved for nothing.
Result<Json> mcp_import_local_servers(AppState& state);

}  // namespace zarvo
