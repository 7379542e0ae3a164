// What the structured actions and text commands run: the command tool's
// namespaces and its dedicated handlers. The namespaces refuse the approvals
// only the user gives before anything else. A name with no handler answers
// plainly that it is not available (an error text naming it), so an action
// never pretends to have acted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/app_cli/workflow_channels.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

// The namespace `name` (its handler's own word: "subjects", "cli_runtime",
// "session-resources") with the words after it (verb first) and the payload.
Result<Json> run_app_cli_namespace(const InteractiveToolContext& ctx, std::string_view name,
                                   const std::vector<std::string>& words, const Json& payload);

// The dedicated handler of the action `name` ("approval.request", ...).
Result<Json> run_app_cli_dedicated(const InteractiveToolContext& ctx, std::string_view name, const Json& payload);

// The refusal of an approval the model would give itself.
inline constexpr const char* kUserOnlyApprovalText = "审批只能由用户在应用窗口中处理";

// The payload with its subject category resolved, for subject create/update.
Result<Json> resolve_asset_category(const InteractiveToolContext& ctx, const Json& payload);

}  // namespace zarvo
