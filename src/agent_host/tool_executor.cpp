// Dispatch of one tool call and the guard that turns an escaping exception
// into the call's error text.
#include "agent_host/tool_executor.h"

#include <exception>

#include "agent_host/editor_tool.h"
#include "agent_host/resource_tool.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

std::string panic_text(const std::string& tool_name, std::string_view message) {
  std::string text = "工具 " + tool_name + " 执行时发生 panic";
  std::string trimmed = trim_text(message);
  if (!trimmed.empty()) text += "：" + trimmed;
  return text;
}

// A routed target's value decorated, its error enveloped.
Result<Json> finish(Result<Json> answer, const ToolDecoration& decoration) {
  if (answer.ok()) return decoration.success(std::move(answer).value());
  return make_error(decoration.error(answer.error()));
}

}  // namespace

ToolTargets ToolTargets::standard() {
  return ToolTargets{dispatch_routed_tool_call, execute_mcp_tool_call,    execute_mcp_resource_tool,
                     dispatch_tool_search_call, dispatch_shell_tool_call, run_resource_tool,
                     run_standard_editor_tool};
}

Result<Json> execute_tool_call(const InteractiveToolContext& ctx, const std::string& tool_name, const Json& arguments,
                               const ToolTargets& targets) {
  // The turn must go on whatever a tool does, so a fault inside one call
  // becomes that call's error text.
  try {
    return execute_interactive_tool(ctx, tool_name, arguments, targets);
  } catch (const std::exception& e) {
    return make_error(panic_text(tool_name, e.what()));
  } catch (const std::string& message) {
    return make_error(panic_text(tool_name, message));
  } catch (const char* message) {
    return make_error(panic_text(tool_name, message ? message : ""));
  } catch (...) {
    return make_error(panic_text(tool_name, ""));
  }
}

Result<Json> execute_interactive_tool(const InteractiveToolContext& ctx, const std::string& tool_name,
                                      const Json& arguments, const ToolTargets& targets) {
  auto routed = targets.route(ctx, tool_name, arguments);
  if (!routed.ok()) return make_error(routed.error());
  const ToolRouteOutcome& route = routed.value();
  const ToolDecoration decoration{route.normalized_tool_name, compat_requested_action(route.arguments),
                                  route.tool_plan_fingerprint};

  if (route.mcp_tool) {
    if (auto answer = targets.mcp_tool(ctx, *route.mcp_tool, route)) return finish(std::move(*answer), decoration);
  }
  if (route.mcp_resource) {
    if (auto answer = targets.mcp_resource(ctx, route, *route.mcp_resource)) {
      return finish(std::move(*answer), decoration);
    }
  }
  if (auto answer = targets.tool_search(ctx, route)) return finish(std::move(*answer), decoration);
  if (auto answer = targets.shell(ctx, route)) return finish(std::move(*answer), decoration);

  const OwnToolRunner* own = nullptr;
  if (route.normalized_tool_name == "resource") own = &targets.resource;
  if (route.normalized_tool_name == "editor") own = &targets.editor;
  if (own) {
    auto result = (*own)(ctx, route, decoration);
    if (!result.ok()) return result;
    return decoration.success(std::move(result).value());
  }
  return make_error(decoration.error("unsupported interactive tool: " + route.normalized_tool_name));
}

}  // namespace zarvo
