// The skills namespace of the command tool: list, invoke, disable, create,
// save, uninstall and install skills through the "skills:" channels.
// Enabling a skill is the user's alone and never sent from here.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

Result<Json> app_cli_skills_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                   const Json& payload);

}  // namespace zarvo
