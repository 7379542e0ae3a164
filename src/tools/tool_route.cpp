// The router entries while the tool router is not built: routing refuses
// every call plainly and each target declines.
#include "tools/tool_route.h"

namespace zarvo {

Result<ToolRouteOutcome> dispatch_routed_tool_call(const InteractiveToolContext&, const std::string&, const Json&) {
  return make_error("tool router not available");
}

ToolTargetAnswer execute_mcp_tool_call(const InteractiveToolContext&, const McpToolTarget&, const ToolRouteOutcome&) {
  return std::nullopt;
}

ToolTargetAnswer execute_mcp_resource_tool(const InteractiveToolContext&, const ToolRouteOutcome&, McpResourceTool) {
  return std::nullopt;
}

ToolTargetAnswer dispatch_tool_search_call(const InteractiveToolContext&, const ToolRouteOutcome&) {
  return std::nullopt;
}

ToolTargetAnswer dispatch_shell_tool_call(const InteractiveToolContext&, const ToolRouteOutcome&) {
  return std::nullopt;
}

Result<Json> run_workspace_search(AppState&, const std::optional<std::string>&, const Json&) {
  return make_error("workspace search not available");
}

}  // namespace zarvo
