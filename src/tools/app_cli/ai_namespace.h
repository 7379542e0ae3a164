// The ai namespace of the command tool: the assistant roles, and the local
// check of a model source (its protocol, a test connection) before it is
// configured. Each verb is one "ai:" channel whose answer is the command's.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

Result<Json> app_cli_ai_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                               const Json& payload);

}  // namespace zarvo
