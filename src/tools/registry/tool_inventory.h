// The tool inventory of a turn: a session tool policy laid out as the JSON
// report recorded as the turn's tool plan (every key always present, null for
// the absent optional values, lists in the policy's order).
#pragma once

#include <optional>
#include <string>

#include "json/json_write.h"
#include "tools/families/session_tool_policy.h"

namespace zarvo {

Json tool_inventory_of_policy(const SessionToolPolicy& policy, const std::optional<std::string>& session_id);

}  // namespace zarvo
