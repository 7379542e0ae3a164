// The chat and spaces namespaces of the command tool: the chat sessions
// listed or found by id, and the spaces listed, found, created, renamed,
// deleted or switched to.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

Result<Json> app_cli_chat_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                 const Json& payload);
Result<Json> app_cli_spaces_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words);

}  // namespace zarvo
