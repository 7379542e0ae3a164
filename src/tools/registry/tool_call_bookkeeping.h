// What the router and the MCP executor keep of a tool call in the store: one
// transcript record and one checkpoint per step of an MCP tool or resource
// call, written under the store lock and saved like every store change.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// One step of an MCP call ("mcp.tool.start", "mcp.tool.end", ...).
struct McpToolEvent {
  std::string event_name;
  bool success = false;
  std::string tool_name;
  // An event without a session is not recorded.
  std::optional<std::string> session_id;
  std::string call_id;
  Json payload;
};

// Records the event in its session; fails only with the broken-lock text,
// which callers drop: recording never stops or fails a tool call.
Status record_mcp_tool_event(AppState& state, const McpToolEvent& event);

// The families of the tool names, first seen first, appended to `families`
// unless already there.
std::vector<std::string> tool_families_of_names(const std::vector<std::string>& tool_names,
                                                std::vector<std::string> families);

}  // namespace zarvo
