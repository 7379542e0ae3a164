// Whether a tool call the model made can change anything.
#include "agent/tool_call_effects.h"

#include "tools/catalog/action_catalog.h"

namespace zarvo {

bool tool_call_changes_nothing(std::string_view tool_name, const Json& arguments) {
  if (tool_name != "workflow" && tool_name != "resource") return false;
  if (!arguments.is_object()) return false;
  auto action = arguments.find("action");
  // A "workflow" call with no arguments (beside the note its translation
  // adds) is answered "ACTION_REQUIRED" before anything runs.
  if (tool_name == "workflow" && arguments.size() == (arguments.contains("__compat") ? 1u : 0u)) return true;
  if (action == arguments.end() || !action->is_string()) return false;
  const std::string& name = action->get_ref<const std::string&>();
  for (const ActionDescriptor& row : action_table_for_family(tool_name))
    if (row.name == name) return !row.mutating;
  return false;
}

}  // namespace zarvo
