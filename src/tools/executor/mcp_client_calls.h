// The three MCP client requests the tool and resource calls make, gathered
// so a test can stand in for a server; `standard()` gives the real ones.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "mcp/mcp_session_snapshot.h"
#include "mcp/mcp_tool_descriptor.h"
#include "records/mcp_records.h"

namespace zarvo {

struct AppState;

struct McpClientCalls {
  std::function<Result<McpCallOutcome>(AppState&, const std::vector<McpServerRecord>&, const McpToolDescriptor&,
                                       const Json&)>
      call_tool;
  std::function<Result<McpCallOutcome>(AppState&, const McpServerRecord&, const std::string&, const Json&)>
      session_request;
  std::function<Result<McpCallOutcome>(AppState&, const McpServerRecord&, const std::string&)> read_resource;

  static McpClientCalls standard();
};

}  // namespace zarvo
