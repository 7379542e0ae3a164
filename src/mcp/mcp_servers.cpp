// The store's MCP servers and the stand-ins of the MCP client's requests.
#include "mcp/mcp_servers.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "host_impl/siphash13.h"
#include "mcp/mcp_server_config.h"

namespace zarvo {

Result<std::vector<McpServerRecord>> load_mcp_server_records(const AppState& state) {
  return with_store(state, [](const AppStore& store) { return store_list<McpServerRecord>(store); });
}

std::string mcp_tool_listing_fingerprint(const std::vector<McpToolEntry>& tools) {
  static constexpr std::string_view kEnd("\xFF", 1);
  SipHash13 hash;
  for (const McpToolEntry& tool : tools) {
    for (const std::string& part :
         {tool.server_id, tool.raw_tool_name, tool.callable_name, json_compact_text(tool.input_schema)}) {
      hash.write(part);
      hash.write(kEnd);
    }
  }
  return hash.finish_hex();
}

Result<McpToolListing> list_mcp_tools(AppState&, const std::vector<McpServerRecord>& servers) {
  const bool any_enabled =
      std::any_of(servers.begin(), servers.end(), [](const McpServerRecord& server) { return server.enabled; });
  if (any_enabled) return make_error(std::string(kMcpClientNotAvailable));
  return McpToolListing{{}, mcp_tool_listing_fingerprint({})};
}

Result<McpSessionAnswer> call_mcp_tool(AppState&, const std::vector<McpServerRecord>& servers,
                                       const McpToolEntry& entry, const Json&) {
  auto record = std::find_if(servers.begin(), servers.end(),
                             [&](const McpServerRecord& server) { return server.id == entry.server_id; });
  if (record == servers.end()) return make_error("MCP server `" + entry.server_id + "` is not configured");
  if (!record->enabled) return make_error("MCP server `" + record->name + "` is disabled");
  if (!is_mcp_tool_enabled(*record, entry.raw_tool_name)) {
    return make_error("MCP tool `" + entry.raw_tool_name + "` is disabled by server policy");
  }
  return make_error(std::string(kMcpClientNotAvailable));
}

Result<McpSessionAnswer> mcp_session_request(AppState&, const McpServerRecord&, const std::string&, const Json&) {
  return make_error(std::string(kMcpClientNotAvailable));
}

Result<McpSessionAnswer> read_mcp_server_resource(AppState&, const McpServerRecord&, const std::string&) {
  return make_error(std::string(kMcpClientNotAvailable));
}

}  // namespace zarvo
