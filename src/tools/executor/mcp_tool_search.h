// The MCP half of "tool_search": the session's MCP tools ranked against the
// model's query, deferred ones always and direct ones on request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "mcp/mcp_tool_descriptor.h"

namespace zarvo {

struct McpToolSearchResult {
  std::string name;  // the callable name
  std::string server_id;
  std::string server_name;
  std::string raw_tool_name;
  std::string description;  // empty when the tool has none
  bool available_this_turn = false;
  uint64_t score = 0;

  bool operator==(const McpToolSearchResult&) const = default;
};

// The query's terms: runs of ASCII letters and digits, lowered; every other
// character (non-ASCII letters included) separates.
std::vector<std::string> mcp_search_terms(std::string_view query);

// No terms: score 1. Else per term 5 (in the callable name), 4 (raw name),
// 3 (server name) or 2 (a word of the tool, or one of its first 12 input
// property names as written); none when nothing matched.
std::optional<McpToolSearchResult> score_mcp_tool(const McpToolDescriptor& entry, bool available_this_turn,
                                                  const std::vector<std::string>& terms);

// Best first: score, then tools available this turn, then name; at most
// `limit` results (0 counts as 1, more than 50 as 50).
std::vector<McpToolSearchResult> search_mcp_tools(const std::vector<McpToolDescriptor>& direct_tools,
                                                  const std::vector<McpToolDescriptor>& deferred_tools,
                                                  std::string_view query, uint64_t limit, bool include_direct);

// {kind "mcp_tool", name, serverId, serverName, rawToolName, description,
// availableThisTurn, score}.
Json mcp_tool_search_result_to_value(const McpToolSearchResult& result);

}  // namespace zarvo
