// Every value of the tool catalog under a stable key, in a fixed order: the
// content of the golden file and the values the fact table looks into.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json_write.h"
#include "tools/catalog/action_catalog.h"
#include "tools/catalog/operate_enums.h"
#include "tools/catalog/tool_definitions.h"

namespace zarvo::catalog_test {

// The tools whose definitions do not depend on the runtime mode.
inline constexpr std::string_view kModeIndependentTools[] = {
    "Read",  "List",  "Search", "Write",       "Operate",         "shell",          "bash",           "tool_search",
    "query", "skill", "mcp",    "profile_doc", "runtime_control", "knowledge_glob", "knowledge_grep", "knowledge_read",
};

// nullopt is a session without a mode; the blanks of " team " are kept.
inline const std::vector<std::optional<std::string_view>>& golden_modes() {
  static const std::vector<std::optional<std::string_view>> modes = {
      std::nullopt,
      "",
      " team ",
      "chat",
      "default",
      "chatroom",
      "team",
      "Team",
      "wander",
      "image-generation",
      "video-generation",
      "knowledge",
      "torvane",
      "background-maintenance",
      "diagnostics",
      "manuscript-editor",
  };
  return modes;
}

inline std::string mode_key(std::optional<std::string_view> mode) {
  return mode ? std::string(*mode) : std::string("(absent)");
}

// The actions whose input schemas the catalog's second half builds; each is
// taken through its table row, so the row's wiring is covered too.
inline constexpr std::string_view kSchemaActions[] = {
    "session.resources.list",
    "session.resources.get",
    "memory.search",
    "memory.recall",
    "memory.update",
    "memory.archive",
    "torvane.profile.read",
    "torvane.profile.update",
    "torvane.runner.start",
    "torvane.runner.setConfig",
    "torvane.task.preview",
    "torvane.task.create",
    "torvane.task.confirm",
    "torvane.task.update",
    "torvane.task.cancel",
    "torvane.task.list",
    "manuscripts.createProject",
    "manuscripts.writeCurrent",
    "assets.search",
    "assets.create",
    "assets.update",
    "assets.categories.create",
    "voice.bindAsset",
    "voice.speech",
    "subjects.search",
    "runtime.query",
    "runtime.getCheckpoints",
    "runtime.getToolResults",
    "runtime.tasks.create",
    "runtime.tasks.list",
    "runtime.tasks.get",
    "runtime.tasks.resume",
    "runtime.tasks.cancel",
    "approval.request",
    "cli_runtime.detect",
    "cli_runtime.discover",
    "cli_runtime.inspect",
    "cli_runtime.diagnose",
    "cli_runtime.environment.create",
    "cli_runtime.install",
    "cli_runtime.execute",
    "cli_runtime.execution.get",
    "cli_runtime.verify",
    "cli_runtime.escalation.approve",
    "cli_runtime.escalation.deny",
    "mcp.get",
    "mcp.remove",
    "mcp.enable",
    "mcp.disable",
    "mcp.test",
    "mcp.listTools",
    "mcp.listResources",
    "mcp.listResourceTemplates",
    "mcp.disconnect",
    "mcp.oauthStatus",
    "skills.invoke",
    "skills.installFromRepo",
    "skills.uninstall",
    "generation.job.list",
    "generation.job.get",
    "image.generate",
    "video.generate",
    "video.analyze",
    "media.transcribe",
    "workspace.list",
    "workspace.read",
    "workspace.createDirectory",
    "workspace.write",
    "workspace.search",
    "knowledge.list",
    "knowledge.read",
    "knowledge.attach",
    "knowledge.search",
};

// The action list of 14.108's edge case, with names no table holds.
inline constexpr ActionDescriptor kEdgeListActions[] = {
    {.name = "memory.list"},          {.name = "web.fetch"},
    {.name = "torvane.task.create"},  {.name = "torvane.runner.start"},
    {.name = "torvane.profile.read"}, {.name = "team.x"},
    {.name = "assets.get"},           {.name = "approval.request"},
    {.name = "workspace.read"},       {.name = "nodot"},
};

inline Json operate_enums_value(std::span<const ActionDescriptor> actions) {
  Json value = Json::object();
  value["operation"] = operate_operation_schema(actions);
  value["resource"] = operate_resource_schema(actions);
  return value;
}

// A name no table holds shows as a text in place of the schema.
inline Json row_schema(std::string_view action, SchemaBuilder ActionDescriptor::*builder) {
  const ActionDescriptor* row = find_catalog_action(action);
  return row ? (row->*builder)() : Json("no action " + std::string(action));
}

inline Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

inline std::vector<std::pair<std::string, Json>> catalog_values() {
  std::vector<std::pair<std::string, Json>> values;
  for (const auto name : kModeIndependentTools)
    values.emplace_back("definition/" + std::string(name), catalog_tool_definition(name, std::nullopt).value());
  for (const auto family : {std::string_view("workflow"), std::string_view("resource")})
    for (const auto& mode : golden_modes())
      values.emplace_back("definition/" + std::string(family) + "/" + mode_key(mode),
                          catalog_tool_definition(family, mode).value());
  for (const auto family : {std::string_view("workflow"), std::string_view("resource")})
    for (const auto& mode : golden_modes())
      values.emplace_back("summary/" + std::string(family) + "/" + mode_key(mode),
                          optional_text(action_namespace_summary(family, mode)));
  values.emplace_back("summary/Operate/team", optional_text(action_namespace_summary("Operate", "team")));

  std::vector<ActionDescriptor> manuscripts;
  for (const auto& action : workflow_action_table())
    if (action.namespace_name == "manuscripts") manuscripts.push_back(action);
  values.emplace_back("operate/none", operate_enums_value({}));
  values.emplace_back("operate/empty", operate_enums_value(std::vector<ActionDescriptor>{}));
  values.emplace_back("operate/edge-list", operate_enums_value(kEdgeListActions));
  values.emplace_back("operate/resource-table", operate_enums_value(resource_action_table()));
  values.emplace_back("operate/manuscripts", operate_enums_value(manuscripts));
  values.emplace_back("operate/team",
                      operate_enums_value(actions_for_runtime_mode(workflow_action_table(), "team", false)));

  for (const auto name : kSchemaActions)
    values.emplace_back("schema/" + std::string(name), row_schema(name, &ActionDescriptor::input_schema));
  values.emplace_back("result/torvane.profile", row_schema("torvane.profile.bundle", &ActionDescriptor::result_schema));
  return values;
}

}  // namespace zarvo::catalog_test
