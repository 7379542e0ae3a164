// The real MCP client requests.
#include "tools/executor/mcp_client_calls.h"

#include "mcp/mcp_servers.h"

namespace zarvo {

McpClientCalls McpClientCalls::standard() {
  return McpClientCalls{call_mcp_tool,
                        [](AppState& state, const McpServerRecord& server, const std::string& method,
                           const Json& params) { return call_mcp_method_direct(state, server, method, params); },
                        mcp_read_resource};
}

}  // namespace zarvo
