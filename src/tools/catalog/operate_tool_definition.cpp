// The definition of the Operate tool: a resource family, a generic verb, an
// optional target id and the structured input of the operation.
#include <string>

#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/builtin_tools.h"
#include "tools/catalog/kept_definitions.h"
#include "tools/catalog/operate_enums.h"
#include "tools/catalog/schema_builders.h"
#include "tools/catalog/tool_definition_rows.h"
#include "tools/catalog/tool_definitions.h"

namespace zarvo {

namespace {

Json build_operate_tool_definition(std::span<const ActionDescriptor> actions) {
  // The enums depend on the offered actions, so these properties come from
  // their builders rather than from a constant row.
  Json parameters = schema_object(
      {
          {"resource", operate_resource_schema(actions)},
          {"operation", operate_operation_schema(actions)},
          {"id", schema_string_property(
                     "Optional target id, such as subject id, draft id, job id, MCP server id, or runtime task id.")},
          {"input", operate_input_schema()},
      },
      {"resource", "operation"});
  return function_tool_definition("Operate", builtin_tool_spec("Operate")->description, std::move(parameters));
}

}  // namespace

Json operate_tool_definition(std::span<const ActionDescriptor> actions) {
  // The definition reads the offered actions' names alone; sessions offer
  // few distinct lists.
  static auto* kept = new KeptDefinitions<std::string, Json>{.limit = 64};  // lives for the whole process
  std::string key;
  for (const ActionDescriptor& action : actions) {
    key += action.name;
    key += '\n';
  }
  return kept_definition(*kept, std::move(key), [&] { return build_operate_tool_definition(actions); });
}

}  // namespace zarvo
