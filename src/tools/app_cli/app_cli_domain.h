// The text form of the command tool: a command line split into words, its
// first word choosing the namespace (compared exactly), "help" and an empty
// command answered with the usage lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

Result<Json> dispatch_app_cli_domain(const InteractiveToolContext& ctx, const std::string& command,
                                     const Json& payload);

// The handler word of a namespace word ("assets" is "subjects", "cli-runtime"
// is "cli_runtime", "session_resources" is "session-resources"); none for a
// word that names no namespace.
std::optional<std::string_view> app_cli_namespace_of(std::string_view word);

}  // namespace zarvo
