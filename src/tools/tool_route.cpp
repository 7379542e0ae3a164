// The host entries: each tool call reloads the MCP servers, lists their
// tools and resolves the session's tool policy before routing (nothing is
// cached, so a changed setting counts from the next call on).
#include "tools/tool_route.h"

#include "mcp/mcp_servers.h"
#include "tools/app_cli/operate_app_cli.h"
#include "tools/executor/mcp_resource_call.h"
#include "tools/executor/mcp_tool_call.h"
#include "tools/families/session_tool_policy.h"
#include "tools/router/tool_router.h"
#include "tools/shell/shell_tool.h"
#include "tools/tool_search/found_mcp_tools.h"
#include "tools/tool_search/tool_search.h"
#include "tools/workspace_search/workspace_search.h"

namespace zarvo {

namespace {

// The session's policy with the MCP tools of the enabled servers; a failed
// listing resolves the policy without MCP tools.
Result<SessionToolPolicy> session_policy(const InteractiveToolContext& ctx) {
  auto servers = load_mcp_server_records(ctx.state);
  if (!servers.ok()) return std::move(servers).take_error();
  std::optional<McpToolListing> listing;
  if (auto listed = list_mcp_tools(ctx.state, servers.value()); listed.ok()) listing = std::move(listed).value();
  return resolve_tool_policy_locked(ctx.state, ctx.runtime_mode, ctx.session_id, listing);
}

std::vector<std::string> direct_mcp_names(const SessionToolPolicy& policy) {
  std::vector<std::string> names;
  for (const McpToolDescriptor& tool : policy.direct_mcp_tools) names.push_back(tool.callable_name);
  return names;
}

std::vector<std::string> direct_action_names(const SessionToolPolicy& policy) {
  std::vector<std::string> names;
  for (const ActionDescriptor& action : policy.direct_actions) names.emplace_back(action.name);
  return names;
}

}  // namespace

Result<ToolRouteOutcome> dispatch_routed_tool_call(const InteractiveToolContext& ctx, const std::string& tool_name,
                                                   const Json& arguments) {
  ZARVO_TRY_ASSIGN(SessionToolPolicy policy, session_policy(ctx));
  return route_tool_call(policy, tool_name, arguments);
}

ToolTargetAnswer execute_mcp_tool_call(const InteractiveToolContext& ctx, const McpToolTarget& target,
                                       const ToolRouteOutcome& route) {
  return run_mcp_tool_call(ctx, target, route);
}

ToolTargetAnswer execute_mcp_resource_tool(const InteractiveToolContext& ctx, const ToolRouteOutcome& route,
                                           McpResourceTool which) {
  return run_mcp_resource_tool(ctx, route, which);
}

// A search that found deferred MCP tools or actions of a session asks for
// them as its direct ones: the policy, resolved afresh for every request and
// every call, then offers them (MCP tools up to its cap) and the router
// takes their calls. The hits the new policy exposes are answered as
// available this turn.
ToolTargetAnswer dispatch_tool_search_call(const InteractiveToolContext& ctx, const ToolRouteOutcome& route) {
  if (route.normalized_tool_name != "tool_search") return std::nullopt;
  auto policy = session_policy(ctx);
  if (!policy.ok()) return Result<Json>(std::move(policy).take_error());
  Json answer = run_tool_search(policy.value(), route.arguments);
  if (!ctx.session_id) return Result<Json>(std::move(answer));
  auto requested_tools = request_direct_mcp_tools(ctx.state, *ctx.session_id, deferred_mcp_hit_names(answer));
  if (!requested_tools.ok()) return Result<Json>(std::move(requested_tools).take_error());
  auto requested_actions = request_direct_actions(ctx.state, *ctx.session_id, deferred_action_hit_names(answer));
  if (!requested_actions.ok()) return Result<Json>(std::move(requested_actions).take_error());
  if (!requested_tools.value() && !requested_actions.value()) return Result<Json>(std::move(answer));
  auto exposed = session_policy(ctx);
  if (!exposed.ok()) return Result<Json>(std::move(exposed).take_error());
  mark_mcp_hits_available(answer, direct_mcp_names(exposed.value()));
  mark_action_hits_available(answer, direct_action_names(exposed.value()));
  return Result<Json>(std::move(answer));
}

ToolTargetAnswer dispatch_shell_tool_call(const InteractiveToolContext& ctx, const ToolRouteOutcome& route) {
  if (route.normalized_tool_name == "shell") {
    return run_shell_command(route.arguments, ctx.state, ctx.session_id, ctx.tool_call_id, ctx.from_local_program);
  }
  if (route.normalized_tool_name == "workflow") return operate_app_cli(ctx, route.arguments);
  return std::nullopt;
}

Result<Json> run_workspace_search(AppState& state, const std::optional<std::string>& session_id,
                                  const Json& arguments) {
  return search_workspace(state, session_id, arguments);
}

}  // namespace zarvo
