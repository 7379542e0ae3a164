// The tool router's entries as the agent's tool executor calls them: the
// call context, the route outcome, and the routed targets (MCP tools and
// resources, tool search, shell and in-app commands). Until the router and
// its targets exist, routing answers "tool router not available" and every
// target declines.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// What a turn loop passes for one tool call; borrowed for the call.
struct InteractiveToolContext {
  AppState& state;
  std::string runtime_mode;
  std::optional<std::string> session_id;
  std::optional<std::string> tool_call_id;  // none for calls the loop makes itself
};

// A tool of a configured MCP server.
struct McpToolTarget {
  std::string server_id;
  std::string tool_name;
};

enum class McpResourceTool { ListResources, ListResourceTemplates, ReadResource };

struct ToolRouteOutcome {
  std::string normalized_tool_name;
  Json arguments;  // the routed arguments every target works on
  std::optional<McpToolTarget> mcp_tool;
  std::optional<McpResourceTool> mcp_resource;
  std::string tool_plan_fingerprint;
};

// A routed target's answer: none when the call is not its own, else the
// value or the error text.
using ToolTargetAnswer = std::optional<Result<Json>>;

Result<ToolRouteOutcome> dispatch_routed_tool_call(const InteractiveToolContext& ctx, const std::string& tool_name,
                                                   const Json& arguments);
ToolTargetAnswer execute_mcp_tool_call(const InteractiveToolContext& ctx, const McpToolTarget& target,
                                       const ToolRouteOutcome& route);
ToolTargetAnswer execute_mcp_resource_tool(const InteractiveToolContext& ctx, const ToolRouteOutcome& route,
                                           McpResourceTool which);
ToolTargetAnswer dispatch_tool_search_call(const InteractiveToolContext& ctx, const ToolRouteOutcome& route);
ToolTargetAnswer dispatch_shell_tool_call(const InteractiveToolContext& ctx, const ToolRouteOutcome& route);

// The workspace text search of the resource tool's "search" actions.
Result<Json> run_workspace_search(AppState& state, const std::optional<std::string>& session_id,
                                  const Json& arguments);

}  // namespace zarvo
