// The tool lines of the runtime system prompt ("- Read | kind=file_system |
// requiresApproval=false | concurrencySafe=true | outputBudget=20000 chars"),
// the capabilities text a line may end with, and the mode-aware lookup of a
// built-in tool's specification.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/catalog/builtin_tools.h"
#include "tools/families/session_tool_policy.h"

namespace zarvo {

// One line; " | capabilities=<text>" follows when a text is given.
std::string tool_line(const ToolSpec& spec, const std::optional<std::string>& capabilities);

// One line per ToolSpec, in order, each with its capabilities under the
// policy; joined by line feeds, none after the last.
std::string format_tool_inventory_lines(const std::vector<ToolSpec>& specs, const SessionToolPolicy& policy);

// The lines of the mode's built-in tools (capabilities only for the action
// tools "workflow" and "resource").
std::string runtime_mode_tool_lines(const std::string& runtime_mode);

// For Operate with direct actions: their namespace summary, with the deferred
// namespaces and the hint to discover them through tool_search; else the
// catalog's summary of the tool's actions, if any.
std::optional<std::string> operate_deferred_summary(std::string_view tool_name, const SessionToolPolicy& policy);

// The ToolSpec of a family or built-in tool of the mode; none for other
// names ("tool_search", "bash", MCP tools), whose callers use their own budget.
std::optional<ToolSpec> builtin_tool_spec_for_mode(const std::string& runtime_mode, std::string_view tool_name);

}  // namespace zarvo
