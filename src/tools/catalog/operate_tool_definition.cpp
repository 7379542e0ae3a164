// The definition of the Operate tool: a resource family, a generic verb, an
// optional target id and the structured input of the operation.
#include <map>
#include <mutex>
#include <string>

#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/builtin_tools.h"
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

// Sessions offer few distinct lists; should they offer more, the kept
// definitions are let go and built afresh.
constexpr size_t kKeptOperateDefinitions = 64;

// The definition reads the offered actions' names alone, so a turn that
// offers the same actions before each of its requests builds it once.
struct BuiltOperateDefinitions {
  std::mutex mutex;
  std::map<std::string, Json, std::less<>> by_action_names;
};

}  // namespace

Json operate_tool_definition(std::span<const ActionDescriptor> actions) {
  static auto* built = new BuiltOperateDefinitions();  // lives for the whole process
  std::string key;
  for (const ActionDescriptor& action : actions) {
    key += action.name;
    key += '\n';
  }
  {
    std::lock_guard lock(built->mutex);
    if (auto it = built->by_action_names.find(key); it != built->by_action_names.end()) return it->second;
  }
  Json definition = build_operate_tool_definition(actions);
  std::lock_guard lock(built->mutex);
  if (built->by_action_names.size() >= kKeptOperateDefinitions) built->by_action_names.clear();
  return built->by_action_names.try_emplace(std::move(key), std::move(definition)).first->second;
}

}  // namespace zarvo
