// The structured Operate entry of the in-app command tool, which runs a
// workflow action with its payload. The command tool itself is not part of
// this build: the entry says so plainly instead of pretending to act.
#pragma once

#include "core/result.h"
#include "json/json_write.h"
#include "tools/tool_route.h"

namespace zarvo {

inline constexpr const char* kAppCliUnavailable = "app CLI tool not available";

Result<Json> operate_app_cli(const InteractiveToolContext& ctx, const Json& arguments);

}  // namespace zarvo
