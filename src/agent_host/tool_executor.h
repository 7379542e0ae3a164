// Carries out one model tool call of an interactive turn: routes it, offers
// it to the routed targets in a fixed order, then to the executor's own
// "resource" and "editor" tools, and stamps what comes back. Whatever
// happens inside, the caller gets a result.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "agent_host/tool_result_decoration.h"
#include "tools/tool_route.h"

namespace zarvo {

// The executor's own tools: a success is decorated by the executor, an
// error is returned as given (each tool envelopes the errors it must).
using OwnToolRunner =
    std::function<Result<Json>(const InteractiveToolContext&, const ToolRouteOutcome&, const ToolDecoration&)>;

// Where each dispatch step goes; `standard()` gives the real entries, tests
// give scripted ones.
struct ToolTargets {
  std::function<Result<ToolRouteOutcome>(const InteractiveToolContext&, const std::string&, const Json&)> route;
  std::function<ToolTargetAnswer(const InteractiveToolContext&, const McpToolTarget&, const ToolRouteOutcome&)> mcp_tool;
  std::function<ToolTargetAnswer(const InteractiveToolContext&, const ToolRouteOutcome&, McpResourceTool)> mcp_resource;
  std::function<ToolTargetAnswer(const InteractiveToolContext&, const ToolRouteOutcome&)> tool_search;
  std::function<ToolTargetAnswer(const InteractiveToolContext&, const ToolRouteOutcome&)> shell;
  OwnToolRunner resource;
  OwnToolRunner editor;

  static ToolTargets standard();
};

// The call's result: the decorated value, or a plain or enveloped error text.
Result<Json> execute_tool_call(const InteractiveToolContext& ctx, const std::string& tool_name, const Json& arguments,
                               const ToolTargets& targets = ToolTargets::standard());
Result<Json> execute_interactive_tool(const InteractiveToolContext& ctx, const std::string& tool_name,
                                      const Json& arguments, const ToolTargets& targets);

}  // namespace zarvo
