// The work namespace of the command tool: the store's work items listed
// (filtered by status, at most 50), the ready ones, one read, one updated.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

Result<Json> app_cli_work_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                 const Json& payload);

}  // namespace zarvo
