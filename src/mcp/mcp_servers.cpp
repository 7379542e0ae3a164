// The store's MCP servers and the fingerprint of a tool listing.
#include "mcp/mcp_servers.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "helpers/siphash13.h"
#include "mcp/mcp_server_config.h"

namespace zarvo {

Result<std::vector<McpServerRecord>> load_mcp_server_records(const AppState& state) {
  return with_store(state, [](const AppStore& store) { return store_list<McpServerRecord>(store); });
}

std::string mcp_tool_listing_fingerprint(const std::vector<McpToolDescriptor>& tools) {
  static constexpr std::string_view kEnd("\xFF", 1);
  SipHash13 hash;
  for (const McpToolDescriptor& tool : tools) {
    for (const std::string& part :
         {tool.server_id, tool.raw_tool_name, tool.callable_name, json_compact_text(tool.input_schema)}) {
      hash.write(part);
      hash.write(kEnd);
    }
  }
  return hash.finish_hex();
}


}  // namespace zarvo
