// The two static action tables of the tool catalog: the business actions of
// the "workflow" tool and the file and knowledge actions of the "resource"
// tool. Rows, selection and summaries are declared in action_descriptor.h.
#pragma once

#include <span>
#include <string_view>

#include "tools/catalog/action_descriptor.h"

namespace zarvo {

// The 93 "workflow" rows, in their fixed order.
std::span<const ActionDescriptor> workflow_action_table();
// The 9 "resource" rows, in their fixed order.
std::span<const ActionDescriptor> resource_action_table();

// The table of a tool family: "workflow" or "resource", compared exactly;
// every other family has no actions (an empty table).
std::span<const ActionDescriptor> action_table_for_family(std::string_view family);

// The row of either table named `name` exactly, or nothing.
const ActionDescriptor* find_catalog_action(std::string_view name);

}  // namespace zarvo
