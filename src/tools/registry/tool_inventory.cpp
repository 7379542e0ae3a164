// Laying a session tool policy out as the turn's tool inventory.
#include "tools/registry/tool_inventory.h"

#include "json/json_optional.h"

namespace zarvo {

Json tool_inventory_of_policy(const SessionToolPolicy& policy, const std::optional<std::string>& session_id) {
  Json visible = Json::array();
  for (const ToolSpec& spec : policy.visible_tools) visible.push_back(std::string(spec.name));
  Json direct_actions = Json::array();
  for (const ActionDescriptor& action : policy.direct_actions) direct_actions.push_back(std::string(action.name));
  Json direct_mcp = Json::array();
  for (const McpToolDescriptor& tool : policy.direct_mcp_tools) direct_mcp.push_back(tool.callable_name);

  Json mcp = Json::object();
  mcp["deferredToolCount"] = static_cast<uint64_t>(policy.deferred_mcp_tools.size());
  mcp["directTools"] = std::move(direct_mcp);
  mcp["exposureMode"] = policy.mcp_exposure_mode;
  mcp["inventoryFingerprint"] = text_or_null(policy.mcp_inventory_fingerprint);
  mcp["namespaces"] = Json(policy.mcp_namespaces);
  mcp["resourceTools"] = !policy.mcp_namespaces.empty();

  Json inventory = Json::object();
  inventory["deferredActionCount"] = static_cast<uint64_t>(policy.deferred_actions.size());
  inventory["deferredActionNamespaces"] = Json(policy.deferred_namespaces);
  inventory["directAppCliActions"] = std::move(direct_actions);
  inventory["fingerprint"] = policy.fingerprint;
  inventory["internalTools"] = Json(policy.internal_tools);
  inventory["mcp"] = std::move(mcp);
  inventory["runtimeMode"] = policy.runtime_mode;
  inventory["sessionId"] = text_or_null(session_id);
  inventory["visibleTools"] = std::move(visible);
  return inventory;
}

}  // namespace zarvo
