// The CLI runtime namespace of the command tool: each command one
// "cli-runtime:" channel, its payload read from the options and the call's
// payload with fixed defaults and required values. Approving an escalation
// is the user's alone and never sent from here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

// An environment scope's spellings made one: "task-ephemeral", "app-global"
// or "workspace-local"; another non-blank text unchanged; none when blank.
std::optional<std::string> normalize_cli_environment_scope(std::string_view text);

Result<Json> app_cli_cli_runtime_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                        const Json& payload);

}  // namespace zarvo
