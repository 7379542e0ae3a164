// The real MCP client requests.
#include "tools/executor/mcp_client_calls.h"

#include "mcp/mcp_servers.h"

namespace zarvo {

McpClientCalls McpClientCalls::standard() {
  return McpClientCalls{call_mcp_tool, call_mcp_method_direct, mcp_read_resource};
}

}  // namespace zarvo
