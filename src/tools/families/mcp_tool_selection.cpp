// Splitting a session's MCP tools into direct and deferred ones.
#include "tools/families/mcp_tool_selection.h"

#include <algorithm>
#include <map>
#include <set>

#include "tools/families/policy_metadata.h"

namespace zarvo {

namespace {

constexpr uint64_t kDefaultDirectMcpTools = 24;
constexpr uint64_t kMostDirectMcpTools = 128;
// A server offering more tools than this is too large to show whole.
constexpr size_t kMostToolsOfOneServer = 12;

bool is_requested(const McpToolDescriptor& tool, const std::set<std::string>& requested) {
  return requested.contains(tool.callable_name) || requested.contains(tool.raw_tool_name) ||
         requested.contains(tool.server_id + ":" + tool.raw_tool_name);
}

}  // namespace

McpToolSelection select_direct_mcp_tools(const std::optional<McpToolListing>& listing, const Json* metadata) {
  McpToolSelection selection;
  if (!listing || listing->tools.empty()) return selection;
  const uint64_t cap = metadata_cap(metadata, "maxDirectMcpTools", kMostDirectMcpTools, kDefaultDirectMcpTools);
  const std::vector<std::string> requested_list = metadata_text_list(metadata, "directMcpTools");
  const std::vector<std::string> enabled_list = metadata_text_list(metadata, "enabledMcpServers");
  const std::set<std::string> requested(requested_list.begin(), requested_list.end());
  const std::set<std::string> enabled(enabled_list.begin(), enabled_list.end());

  std::vector<const McpToolDescriptor*> candidates;
  std::map<std::string, size_t> per_server;
  for (const McpToolDescriptor& tool : listing->tools) {
    if (!enabled.empty() && !enabled.contains(tool.server_id)) continue;
    candidates.push_back(&tool);
    ++per_server[tool.server_id];
  }
  if (candidates.empty()) return selection;

  const bool small =
      candidates.size() <= cap && std::all_of(per_server.begin(), per_server.end(),
                                              [](const auto& entry) { return entry.second <= kMostToolsOfOneServer; });
  selection.exposure_mode = small ? "direct" : "deferred";
  for (const McpToolDescriptor* tool : candidates) {
    if (small || (is_requested(*tool, requested) && selection.direct.size() < cap)) selection.direct.push_back(*tool);
    else selection.deferred.push_back(*tool);
  }
  for (const auto& [server_id, count] : per_server) selection.namespaces.push_back(server_id);
  return selection;
}

}  // namespace zarvo
