// The tools offered to the model for one request of a turn: the MCP tools,
// the session's tool plan (traced and recorded as checkpoints) and the
// function-tool definitions.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"
#include "mcp/mcp_tool_descriptor.h"

namespace zarvo {

struct AppState;

// Never fails: without a plan, the mode's default tool definitions.
Json collect_turn_tools(AppState& state, const std::string& runtime_mode, const std::optional<std::string>& session_id);

// `mcp_listing` is none when the MCP listing failed. Fails only on a broken
// store lock.
Result<Json> resolve_turn_tool_plan(AppState& state, const std::string& runtime_mode,
                                    const std::optional<std::string>& session_id,
                                    const std::optional<McpToolListing>& mcp_listing);

}  // namespace zarvo
