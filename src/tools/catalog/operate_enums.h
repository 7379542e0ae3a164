// The `resource` and `operation` properties of the Operate tool: string enums
// of the resource families and generic verbs the offered actions answer to.
#pragma once

#include <span>

#include "json/json_write.h"
#include "tools/catalog/action_descriptor.h"

namespace zarvo {

// Without actions: the fixed 17 families in their given order. With actions:
// the families of the names' first segments, each once, in byte order;
// ["runtime"] when none maps.
Json operate_resource_schema(std::span<const ActionDescriptor> actions);

// Without actions: the fixed 17 verbs in their given order. With actions: the
// verbs of the names' last segments, each once, in byte order; ["get"] when
// none maps.
Json operate_operation_schema(std::span<const ActionDescriptor> actions);

}  // namespace zarvo
