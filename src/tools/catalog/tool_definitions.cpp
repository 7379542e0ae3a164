// The lookup from a built-in tool name to its definition, and the wrapper
// every definition shares.
#include "tools/catalog/tool_definitions.h"

#include <array>
#include <cassert>
#include <optional>
#include <string>
#include <utility>

#include "tools/catalog/action_catalog.h"
#include "tools/catalog/builtin_tools.h"
#include "tools/catalog/kept_definitions.h"
#include "tools/catalog/tool_definition_rows.h"

namespace zarvo {

Json function_tool_definition(std::string_view name, std::string_view description, Json parameters) {
  Json function = Json::object();
  function["name"] = name;
  function["description"] = description;
  function["parameters"] = std::move(parameters);
  Json definition = Json::object();
  definition["type"] = "function";
  definition["function"] = std::move(function);
  return definition;
}

Json tool_definition_from_row(const ToolDefinitionRow& row) {
  std::string_view description = row.own_description;
  if (description.empty()) {
    // Every row without a text of its own names a tool with a specification.
    const auto spec = builtin_tool_spec(row.name);
    assert(spec);
    description = spec->description;
  }
  return function_tool_definition(row.name, description, build_schema(input_object_row(row.properties)));
}

namespace {

Json action_tool_definition(std::string_view family, std::optional<std::string_view> runtime_mode) {
  const auto offered = actions_for_runtime_mode(action_table_for_family(family), runtime_mode, false);
  const auto spec = builtin_tool_spec(family);
  assert(spec);
  return workflow_tool_definition(family, spec->description, offered);
}

std::optional<Json> build_catalog_tool_definition(std::string_view name, std::optional<std::string_view> runtime_mode) {
  if (name == "Operate") return operate_tool_definition();
  if (name == "workflow" || name == "resource") return action_tool_definition(name, runtime_mode);
  const std::array families = {resource_tool_definition_rows(), shell_tool_definition_rows(),
                               search_tool_definition_rows(), legacy_alias_definition_rows()};
  for (const auto rows : families)
    for (const auto& row : rows)
      if (row.name == name) return tool_definition_from_row(row);
  return std::nullopt;
}

}  // namespace

std::optional<Json> catalog_tool_definition(std::string_view name, std::optional<std::string_view> runtime_mode) {
  // Each name (and, for the action tools, each mode: modes are few) once.
  using Key = std::pair<std::string, std::optional<std::string>>;
  static auto* kept = new KeptDefinitions<Key, std::optional<Json>>{.limit = 256};  // lives for the whole process
  const bool by_mode = name == "workflow" || name == "resource";
  Key key{std::string(name), std::nullopt};
  if (by_mode && runtime_mode) key.second = std::string(*runtime_mode);
  return kept_definition(*kept, std::move(key), [&] { return build_catalog_tool_definition(name, runtime_mode); });
}

}  // namespace zarvo
