// The registry's store-facing entries: each resolves the session's tool
// policy (store lock held by the caller) and lays it out.
#include "tools/tool_registry.h"

#include "tools/registry/tool_inventory.h"
#include "tools/registry/tool_lines.h"
#include "tools/registry/turn_tool_definitions.h"

namespace zarvo {

Json build_tool_inventory(const AppStore& store, const std::string& runtime_mode,
                          const std::optional<std::string>& session_id,
                          const std::optional<McpToolListing>& mcp_listing) {
  return tool_inventory_of_policy(resolve_member_tool_policy(store, runtime_mode, session_id, mcp_listing), session_id);
}

Json build_tool_definitions(const AppStore& store, const std::string& runtime_mode,
                            const std::optional<std::string>& session_id,
                            const std::optional<McpToolListing>& mcp_listing) {
  return tool_definitions_of_policy(resolve_member_tool_policy(store, runtime_mode, session_id, mcp_listing));
}

std::string session_tool_lines(const AppStore& store, const std::string& runtime_mode,
                               const std::optional<std::string>& session_id) {
  const SessionToolPolicy policy = resolve_member_tool_policy(store, runtime_mode, session_id, std::nullopt);
  return format_tool_inventory_lines(policy.visible_tools, policy);
}

}  // namespace zarvo
