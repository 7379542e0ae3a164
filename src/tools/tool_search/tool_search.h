// The "tool_search" tool: the session's deferred workflow actions and MCP
// tools (and on request the direct ones) ranked against the model's query.
// Reads only its policy and arguments; changes nothing.
#pragma once

#include <vector>

#include "json/json_write.h"
#include "tools/executor/mcp_tool_search.h"
#include "tools/families/session_tool_policy.h"

namespace zarvo {

// Never fails: malformed arguments take their defaults and a query that
// matches nothing gives empty hit lists.
Json run_tool_search(const SessionToolPolicy& policy, const Json& arguments);

// The MCP hits as JSON objects, one for one, in order.
std::vector<Json> mcp_search_hits_to_json(const std::vector<McpToolSearchResult>& hits);

}  // namespace zarvo
