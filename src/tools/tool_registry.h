// The tool registry's answers to the prompt and turn machinery: the session's
// tool policy laid out as the turn's inventory, its function-tool definitions
// and its tool lines, and the same for a runtime mode without a session.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "mcp/mcp_tool_descriptor.h"
#include "tools/families/session_tool_policy.h"
#include "tools/registry/tool_lines.h"
#include "tools/registry/turn_tool_definitions.h"

namespace zarvo {

struct AppStore;

// The turn's ToolInventory object. Store lock held; never fails.
Json build_tool_inventory(const AppStore& store, const std::string& runtime_mode,
                          const std::optional<std::string>& session_id,
                          const std::optional<McpToolListing>& mcp_listing = std::nullopt);
// The function-tool definitions offered to the model (a JSON array). Store
// lock held; never fails.
Json build_tool_definitions(const AppStore& store, const std::string& runtime_mode,
                            const std::optional<std::string>& session_id,
                            const std::optional<McpToolListing>& mcp_listing = std::nullopt);
// The tool lines of the session's visible tools. Store lock held.
std::string session_tool_lines(const AppStore& store, const std::string& runtime_mode,
                               const std::optional<std::string>& session_id);

}  // namespace zarvo
