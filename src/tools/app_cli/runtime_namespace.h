// The runtime namespace of the command tool: runtime queries, session
// resume, fork and reads, the diagnostics session, runtime and background
// tasks and the session bridge, each command one channel.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

inline constexpr const char* kRuntimeTeamRemovedText = "runtime team actions have been removed from the app surface";

Result<Json> app_cli_runtime_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                    const Json& payload);

}  // namespace zarvo
