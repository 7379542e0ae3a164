// Choosing an action table by tool family and finding a row by name.
#include "tools/catalog/action_catalog.h"

namespace zarvo {

std::span<const ActionDescriptor> action_table_for_family(std::string_view family) {
  if (family == "workflow") return workflow_action_table();
  if (family == "resource") return resource_action_table();
  return {};
}

const ActionDescriptor* find_catalog_action(std::string_view name) {
  for (const auto table : {workflow_action_table(), resource_action_table()})
    for (const auto& action : table)
      if (action.name == name) return &action;
  return nullptr;
}

}  // namespace zarvo
