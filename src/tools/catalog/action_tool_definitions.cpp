// The action tools "workflow" and "resource": their definitions list the
// actions a runtime mode offers, and their namespace summaries describe the
// same selection in one line.
#include <string>
#include <vector>

#include "tools/catalog/action_catalog.h"
#include "tools/catalog/schema_builders.h"
#include "tools/catalog/tool_definition_rows.h"
#include "tools/catalog/tool_definitions.h"

namespace zarvo {

Json workflow_tool_definition(std::string_view tool_name, std::string_view description,
                              std::span<const ActionDescriptor> actions) {
  Json names = Json::array();
  std::string action_text = "Structured action name. Available actions: ";
  for (size_t i = 0; i < actions.size(); ++i) {
    names.push_back(actions[i].name);
    if (i > 0) action_text += "; ";
    action_text.append(actions[i].name).append(": ").append(actions[i].description);
  }
  // The enum is written also when empty (a mode offered no action), which a
  // constant enum row never is.
  Json action = schema_string_property(action_text);
  action["enum"] = std::move(names);
  Json parameters = schema_object(
      {
          {"action", std::move(action)},
          {"payload", build_schema(open_object_row("payload",
                                                   "Structured arguments for the selected action. Field "
                                                   "requirements are validated by the host for the specific "
                                                   "action."))},
      },
      {"action"});
  return function_tool_definition(tool_name, description, std::move(parameters));
}

std::optional<std::string> action_namespace_summary(std::string_view family,
                                                    std::optional<std::string_view> runtime_mode) {
  const auto offered = actions_for_runtime_mode(action_table_for_family(family), runtime_mode, false);
  if (offered.empty()) return std::nullopt;
  return summarize_action_namespaces(offered);
}

}  // namespace zarvo
