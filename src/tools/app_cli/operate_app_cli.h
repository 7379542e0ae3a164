// The Operate entry of the in-app command tool: a structured action (after
// the session's allowed list and tool policy let it through) or a text
// command, answered with the tool's success envelope or an error text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/families/session_tool_policy.h"
#include "tools/tool_route.h"

namespace zarvo {

Result<Json> operate_app_cli(const InteractiveToolContext& ctx, const Json& arguments);

// The request of a structured action: `input` with "action" the trimmed
// name and "payload" its payload object (or {}) with every other member but
// "command" and "__compat" folded in, in ascending key order, the payload's
// own members winning.
Json normalize_operate_request(Json input, const std::string& action);

bool is_direct_action(const SessionToolPolicy& policy, const std::string& action);

}  // namespace zarvo
