// The tool family ("workflow", "resource" or "shell") a canonical or legacy
// tool name belongs to, used wherever lists of tool names (a skill's or a
// subagent's allowed tools) become lists of families.
#pragma once

#include <string>
#include <string_view>

namespace zarvo {

// The family of the trimmed name; any other name is its own family (so
// "shell", "tool_search" and MCP tool names stand for themselves).
std::string canonical_tool_family(std::string_view name);

}  // namespace zarvo
