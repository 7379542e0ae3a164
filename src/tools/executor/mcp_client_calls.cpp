// The real MCP client requests.
#include "tools/executor/mcp_client_calls.h"

#include "mcp/mcp_servers.h"

namespace zarvo {

McpClientCalls McpClientCalls::standard() {
  return McpClientCalls{call_mcp_tool, mcp_session_request, read_mcp_server_resource};
}

}  // namespace zarvo
