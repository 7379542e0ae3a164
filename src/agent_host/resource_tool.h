// The executor's own "resource" tool: list, read, write and create folders
// inside the current workspace, and hand knowledge-base and search requests
// to their operations.
#pragma once

#include <string_view>

#include "agent_host/tool_result_decoration.h"
#include "core/result.h"
#include "tools/tool_route.h"

namespace zarvo {

inline constexpr std::string_view kWorkspaceWriteNeedsContent = "content is required for workspace.write";

// A success is returned undecorated (the executor stamps it); an error is
// plain or already enveloped, as each case requires.
Result<Json> run_resource_tool(const InteractiveToolContext& ctx, const ToolRouteOutcome& route,
                               const ToolDecoration& decoration);

}  // namespace zarvo
