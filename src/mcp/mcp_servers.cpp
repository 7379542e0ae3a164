// The store's MCP servers and the (not yet built) listing of their tools.
#include "mcp/mcp_servers.h"

#include "app_state/store_access.h"

namespace zarvo {

Result<std::vector<McpServerRecord>> load_mcp_server_records(const AppState& state) {
  return with_store(state, [](const AppStore& store) { return store_list<McpServerRecord>(store); });
}

Result<Json> list_mcp_tools(AppState&, const std::vector<McpServerRecord>&) {
  return Error{"MCP not available"};
}

}  // namespace zarvo
