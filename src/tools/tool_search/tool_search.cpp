// Running a tool search over a session's policy.
#include "tools/tool_search/tool_search.h"

#include "tools/tool_search/action_search.h"

namespace zarvo {

std::vector<Json> mcp_search_hits_to_json(const std::vector<McpToolSearchResult>& hits) {
  std::vector<Json> out;
  out.reserve(hits.size());
  for (const McpToolSearchResult& hit : hits) out.push_back(mcp_tool_search_result_to_value(hit));
  return out;
}

Json run_tool_search(const SessionToolPolicy& policy, const Json& arguments) {
  const ToolSearchQuery query = parse_tool_search_query(arguments);
  std::vector<ActionSearchResult> actions =
      search_deferred_actions(policy.direct_actions, policy.deferred_actions, query);
  // Nothing deferred matched: the model may be looking for something it
  // already has, so the direct actions are searched too.
  if (!query.include_direct && actions.empty() &&
      (!policy.direct_actions.empty() || !policy.direct_mcp_tools.empty())) {
    ToolSearchQuery with_direct = query;
    with_direct.include_direct = true;
    actions = search_deferred_actions(policy.direct_actions, policy.deferred_actions, with_direct);
  }
  const std::vector<McpToolSearchResult> mcp_hits = search_mcp_tools(policy.direct_mcp_tools, policy.deferred_mcp_tools,
                                                                     query.query, query.limit, query.include_direct);

  Json direct = Json::array();
  Json deferred = Json::array();
  for (const ActionSearchResult& hit : actions)
    (hit.available_this_turn ? direct : deferred).push_back(action_search_result_to_value(hit));
  Json mcp_tools = Json::array();
  for (Json& hit : mcp_search_hits_to_json(mcp_hits)) mcp_tools.push_back(std::move(hit));

  return Json{{"success", true},
              {"runtimeMode", policy.runtime_mode},
              {"query", query.query},
              {"namespace", query.namespace_filter ? Json(*query.namespace_filter) : Json(nullptr)},
              {"limit", static_cast<uint64_t>(query.limit)},
              {"deferredNamespaces", Json(policy.deferred_namespaces)},
              {"deferredActions", std::move(deferred)},
              {"directActions", std::move(direct)},
              {"mcpTools", std::move(mcp_tools)},
              {"deferredMcpNamespaces", Json(policy.mcp_namespaces)},
              {"routerPlan", policy.fingerprint}};
}

}  // namespace zarvo
