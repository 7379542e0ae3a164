// The tool registry's answers to the prompt and turn machinery: which tools a
// runtime mode and a session may use, as names, inventory and definitions.
// The registry itself is not built yet, so these answer empty (and the
// inventory with "tool registry not available") rather than inventing tools.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppStore;

// Tool names the session's tool policy allows, one per line. Store lock held.
std::string available_tools_text(const AppStore& store, const std::string& runtime_mode,
                                 const std::optional<std::string>& session_id);
// The mode's default tool names, one per line.
std::string mode_tool_names_text(const std::string& runtime_mode);
// The names the mode allows, narrowed by the metadata's skill policy.
std::vector<std::string> allowed_tools_for_mode(const std::string& runtime_mode, const Json* metadata);
// Catalog definitions of the mode's default tools (a JSON array).
Json runtime_mode_tool_names(const std::string& runtime_mode);
// The turn's ToolInventory object. Store lock held.
Result<Json> build_tool_inventory(const AppStore& store, const std::string& runtime_mode,
                                  const std::optional<std::string>& session_id,
                                  const std::optional<Json>& mcp_tools = std::nullopt);
// The function-tool definitions offered to the model (a JSON array). Store lock held.
Result<Json> build_tool_definitions(const AppStore& store, const std::string& runtime_mode,
                                    const std::optional<std::string>& session_id,
                                    const std::optional<Json>& mcp_tools = std::nullopt);

}  // namespace zarvo
