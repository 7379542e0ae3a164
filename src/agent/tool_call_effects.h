// Whether a tool call the model made can change anything: a turn need not
// have the round of a call that changes nothing on the disk before it asks
// the model again.
#pragma once

#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// True only for a "workflow" or "resource" call whose action names a catalog
// row that changes no stored data, configuration or running work, and for a
// "workflow" call with no arguments but the note its translation adds
// (refused before it runs anything); every other call (a shell command, a write, an MCP tool,
// an action not found) may change something.
bool tool_call_changes_nothing(std::string_view tool_name, const Json& arguments);

}  // namespace zarvo
