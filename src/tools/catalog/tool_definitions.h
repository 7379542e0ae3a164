// The function-tool definitions of the built-in tools as the model sees them
// ({"type":"function","function":{"name","description","parameters"}}), the
// one lookup from a tool name to its definition, and the namespace summary
// of an action tool.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/json_write.h"
#include "tools/catalog/action_descriptor.h"

namespace zarvo {

// The definition of one of the 18 built-in tool names (compared whole and
// case-sensitively), or nothing. Only "workflow" and "resource" read the
// runtime mode (they list the mode's actions); "Operate" carries the full
// fixed enums. Every call builds a new value.
std::optional<Json> catalog_tool_definition(std::string_view name, std::optional<std::string_view> runtime_mode);

// The "Operate" definition. An empty list means no restriction: the resource
// and operation enums are the full fixed lists; otherwise they are narrowed
// to what the listed actions map to.
Json operate_tool_definition(std::span<const ActionDescriptor> actions = {});

// The "tool_search" definition; the same on every call.
Json tool_search_definition();

// The definition of an action tool ("workflow" or "resource"): an `action`
// enum of the listed names in list order and a free `payload` object. The
// list is used as given (no filter, sort or limit).
Json workflow_tool_definition(std::string_view tool_name, std::string_view description,
                              std::span<const ActionDescriptor> actions);

// The namespace summary of the actions the family ("workflow" or "resource",
// compared exactly) offers in the runtime mode; nothing for any other name or
// when no action is offered.
std::optional<std::string> action_namespace_summary(std::string_view family,
                                                    std::optional<std::string_view> runtime_mode);

}  // namespace zarvo
