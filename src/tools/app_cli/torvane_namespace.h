// The torvane namespace of the command tool: the runner, the task contracts
// and the profile documents, each verb one "torvane:" channel. The task verbs
// build their own payloads (their required ids answered before any channel);
// profile-read and profile-onboarding reshape the profile bundle; projects is
// retired and answers an empty list.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

Result<Json> app_cli_torvane_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                    const Json& payload);

}  // namespace zarvo
