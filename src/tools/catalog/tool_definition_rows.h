// The built-in tool definitions declared as rows (a name, a description and
// the property rows of the arguments), grouped by tool family, and the one
// function-tool wrapper every definition shares.
#pragma once

#include <span>
#include <string_view>

#include "json/json_write.h"
#include "tools/catalog/schema_table.h"

namespace zarvo {

struct ToolDefinitionRow {
  std::string_view name;
  // Left empty where the definition says what the tool's ToolSpec says
  // (builtin_tools.h), so the two cannot drift apart; set where the
  // definition's text differs from the ToolSpec's.
  std::string_view own_description;
  // The argument rows; the parameters object is closed, and "required"
  // lists the rows flagged required, in row order.
  std::span<const SchemaRow> properties;
};

// {"type":"function","function":{"name","description","parameters"}}.
Json function_tool_definition(std::string_view name, std::string_view description, Json parameters);

// The definition a row declares.
Json tool_definition_from_row(const ToolDefinitionRow& row);

// Read, List and Write.
std::span<const ToolDefinitionRow> resource_tool_definition_rows();
// shell and bash.
std::span<const ToolDefinitionRow> shell_tool_definition_rows();
// mcp, query, skill, profile_doc, knowledge_glob, knowledge_grep,
// knowledge_read and runtime_control.
std::span<const ToolDefinitionRow> legacy_alias_definition_rows();
// Search and tool_search.
std::span<const ToolDefinitionRow> search_tool_definition_rows();

}  // namespace zarvo
