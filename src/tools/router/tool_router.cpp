// The routing checks in their fixed order: refused legacy aliases, Operate
// fields, Write targets, MCP tools by the name as sent, command strings,
// then the legacy translation and the workflow action check.
#include "tools/router/tool_router.h"

#include <algorithm>
#include <array>

#include "helpers/text_basics.h"
#include "tools/compat/legacy_tool_call.h"
#include "helpers/tool_family.h"
#include "tools/router/tool_refusal.h"

namespace zarvo {

namespace {

// Translated by other callers, refused here before any translation.
constexpr std::array<std::string_view, 31> kRefusedAliases = {
    "mcp",
    "Zarvo",
    "query",
    "skill",
    "editor",
    "app_cli",
    "zarvo_fs",
    "zarvo_mcp",
    "zarvo_skill",
    "profile_doc",
    "zarvo_editor",
    "zarvo_app_query",
    "zarvo_read_path",
    "knowledge_glob",
    "knowledge_grep",
    "knowledge_read",
    "runtime_control",
    "zarvo_profile_doc",
    "zarvo_list_spaces",
    "knowledge_search",
    "zarvo_list_advisors",
    "zarvo_search_memory",
    "zarvo_list_directory",
    "zarvo_runtime_control",
    "zarvo_list_work_items",
    "zarvo_search_knowledge",
    "zarvo_list_chat_sessions",
    "zarvo_get_settings_summary",
    "zarvo_list_torvane_projects",
    "torvane_update_profile_doc",
    "torvane_update_creator_profile",
};

template <class List>
bool holds(const List& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

Json visible_tool_names(const SessionToolPolicy& policy) {
  Json names = Json::array();
  for (const ToolSpec& tool : policy.visible_tools) names.push_back(std::string(tool.name));
  return names;
}

// Refusals of one call, all stamped with the policy's fingerprint.
struct Refuser {
  const SessionToolPolicy& policy;

  Error operator()(ToolRefusal refusal) const { return tool_refusal_error(refusal, policy.fingerprint); }

  Error with_visible_tools(std::string code, std::string message, Json details, std::optional<std::string> tool) const {
    details["visibleTools"] = visible_tool_names(policy);
    return (*this)(ToolRefusal{std::move(code), std::move(message), false, std::move(details), std::move(tool), {}});
  }
};

const McpToolDescriptor* find_mcp_tool(const std::vector<McpToolDescriptor>& tools, const std::string& name) {
  auto it = std::find_if(tools.begin(), tools.end(),
                         [&](const McpToolDescriptor& tool) { return tool.callable_name == name; });
  return it == tools.end() ? nullptr : &*it;
}

Error deferred_mcp_tool(const Refuser& refuse, const McpToolDescriptor& tool, const std::string& name) {
  Json details{
      {"suggestedAction", "tool_search"},
      {"queryHint", tool.server_name + " " + tool.description.value_or("")},
      {"deferredMcpNamespaces", refuse.policy.mcp_namespaces},
  };
  return refuse(ToolRefusal{"TOOL_DEFERRED",
                            "MCP tool `" + name + "` is available but not directly exposed in this turn",
                            true,
                            std::move(details),
                            name,
                            {}});
}

// Arguments of a call routed by its own name: the object when it has members.
Json own_arguments(const Json& arguments) {
  return arguments.is_object() && !arguments.empty() ? arguments : Json::object();
}

ToolRouteOutcome routed(const SessionToolPolicy& policy, std::string name, Json arguments) {
  ToolRouteOutcome outcome;
  outcome.normalized_tool_name = std::move(name);
  outcome.arguments = std::move(arguments);
  outcome.tool_plan_fingerprint = policy.fingerprint;
  return outcome;
}

// A direct MCP tool or an MCP resource tool called `name`.
std::optional<ToolRouteOutcome> route_mcp_name(const SessionToolPolicy& policy, const std::string& name,
                                               const Json& arguments) {
  if (const McpToolDescriptor* tool = find_mcp_tool(policy.direct_mcp_tools, name)) {
    ToolRouteOutcome outcome = routed(policy, name, arguments);
    outcome.mcp_tool = *tool;
    return outcome;
  }
  if (!policy.mcp_namespaces.empty()) {
    if (auto resource = mcp_resource_tool_of(name)) {
      ToolRouteOutcome outcome = routed(policy, name, arguments);
      outcome.mcp_resource = resource;
      return outcome;
    }
  }
  return std::nullopt;
}

std::string text_member_trimmed(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? trim_text(it->get_ref<const std::string&>()) : std::string();
}

std::string letters_and_digits_lowered(std::string_view text) {
  std::string out;
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  return text_ascii_lower(out);
}

std::optional<Error> check_operate_fields(const Refuser& refuse, const Json& arguments) {
  const Json required = Json::array({"resource", "operation"});
  if (!arguments.is_object()) {
    return refuse.with_visible_tools("MISSING_OPERATE_FIELDS",
                                     "Operate requires structured resource and operation fields",
                                     Json{{"requiredFields", required}}, "Operate");
  }
  const std::string resource = text_member_trimmed(arguments, "resource");
  const std::string operation = text_member_trimmed(arguments, "operation");
  if (resource.empty() || operation.empty()) {
    Json received = Json::array();
    for (auto it = arguments.begin(); it != arguments.end(); ++it) received.push_back(it.key());
    return refuse.with_visible_tools("MISSING_OPERATE_FIELDS",
                                     "Operate requires non-empty resource and operation fields",
                                     Json{{"requiredFields", required}, {"receivedFields", received}}, "Operate");
  }
  const std::string folded_resource = text_ascii_lower(resource);
  const std::string folded_operation = letters_and_digits_lowered(operation);
  const bool manuscript = folded_resource == "manuscript" || folded_resource == "manuscripts";
  const bool body_write = folded_operation == "run" || folded_operation == "write" || folded_operation == "update" ||
                          folded_operation == "writecurrent";
  if (manuscript && body_write) {
    Json details{
        {"suggestedTool", "Write"},
        {"suggestedArguments", {{"path", "manuscripts://current"}, {"content", "完整正文"}}},
    };
    return refuse(ToolRefusal{"MANUSCRIPT_WRITE_REQUIRES_WRITE",
                              "Use Write(path=\"manuscripts://current\", content=\"完整正文\") instead of Operate for "
                              "manuscript body saves",
                              false, std::move(details), "Operate", "manuscripts.writeCurrent"});
  }
  return std::nullopt;
}

std::optional<Error> check_write_target(const Refuser& refuse, const Json& arguments) {
  const auto& targets = refuse.policy.allowed_write_targets;
  if (targets.empty()) return std::nullopt;
  const std::string path = arguments.is_object() ? text_member_trimmed(arguments, "path") : std::string();
  if (holds(targets, path)) return std::nullopt;
  return refuse.with_visible_tools("WRITE_TARGET_NOT_ALLOWED",
                                   "Write target `" + path + "` is not available in this turn",
                                   Json{{"allowedWriteTargets", targets}}, "Write");
}

bool is_command_string_call(const Json& arguments) {
  if (!arguments.is_object()) return false;
  auto action = arguments.find("action");
  auto command = arguments.find("command");
  const bool action_is_text = action != arguments.end() && action->is_string();
  return !action_is_text && command != arguments.end() && command->is_string();
}

// A legacy Write of "manuscripts://current" reaches the body save even when
// the action is not offered directly.
bool is_legacy_manuscript_write(const Json& arguments) {
  auto note = arguments.find("__compat");
  if (note == arguments.end() || !note->is_object()) return false;
  auto tool = note->find("legacyToolName");
  auto command = note->find("legacyCommand");
  if (tool == note->end() || *tool != "Write" || command == note->end() || !command->is_string()) return false;
  return text_ascii_lower(trim_view(command->get_ref<const std::string&>())) == "manuscripts://current";
}

}  // namespace

std::optional<McpResourceTool> mcp_resource_tool_of(std::string_view name) {
  if (name == "list_mcp_resources") return McpResourceTool::ListResources;
  if (name == "list_mcp_resource_templates") return McpResourceTool::ListResourceTemplates;
  if (name == "read_mcp_resource") return McpResourceTool::ReadResource;
  return std::nullopt;
}

bool is_offered_tool(const SessionToolPolicy& policy, const std::string& name) {
  const bool visible = std::any_of(policy.visible_tools.begin(), policy.visible_tools.end(),
                                   [&](const ToolSpec& tool) { return tool.name == name; });
  if (visible) return true;
  if (holds(policy.internal_tools, canonical_tool_family(name)) || holds(policy.internal_tools, name)) return true;
  if (find_mcp_tool(policy.direct_mcp_tools, name) || find_mcp_tool(policy.deferred_mcp_tools, name)) return true;
  return !policy.mcp_namespaces.empty() && mcp_resource_tool_of(name).has_value();
}

std::optional<std::string> route_workflow_action(const SessionToolPolicy& policy, const Json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  const std::string action = text_member_trimmed(arguments, "action");
  if (action.empty()) return std::nullopt;
  if (action == "manuscripts.writeCurrent" && is_legacy_manuscript_write(arguments)) return std::nullopt;
  const bool direct = std::any_of(policy.direct_actions.begin(), policy.direct_actions.end(),
                                  [&](const ActionDescriptor& row) { return row.name == action; });
  if (direct) return std::nullopt;
  auto deferred = std::find_if(policy.deferred_actions.begin(), policy.deferred_actions.end(),
                               [&](const DeferredAction& row) { return row.name == action; });
  if (deferred != policy.deferred_actions.end()) {
    Json details{
        {"suggestedAction", "tool_search"},
        {"queryHint", deferred->namespace_name + " " + deferred->description},
        {"deferredNamespaces", policy.deferred_namespaces},
    };
    return tool_refusal_text(ToolRefusal{"ACTION_DEFERRED",
                                         "action `" + action + "` is available but not directly exposed in this turn",
                                         true, std::move(details), "workflow", action},
                             policy.fingerprint);
  }
  Json direct_names = Json::array();
  for (const ActionDescriptor& row : policy.direct_actions) direct_names.push_back(std::string(row.name));
  Json details{{"runtimeMode", policy.runtime_mode}, {"directActions", std::move(direct_names)}};
  return tool_refusal_text(ToolRefusal{"ACTION_NOT_AVAILABLE",
                                       "action `" + action + "` is not available in this runtime", false,
                                       std::move(details), "workflow", action},
                           policy.fingerprint);
}

Result<ToolRouteOutcome> route_tool_call(const SessionToolPolicy& policy, const std::string& tool_name,
                                         const Json& arguments) {
  const Refuser refuse{policy};
  const std::string trimmed = trim_text(tool_name);

  if (holds(kRefusedAliases, trimmed)) {
    return refuse.with_visible_tools("LEGACY_TOOL_ALIAS_DISABLED",
                                     "legacy tool alias `" + tool_name +
                                         "` is disabled for this session; use the canonical tools shown in visibleTools",
                                     Json::object(), tool_name);
  }
  if (trimmed == "Operate") {
    if (auto refusal = check_operate_fields(refuse, arguments)) return std::move(*refusal);
  }
  if (trimmed == "Write") {
    if (auto refusal = check_write_target(refuse, arguments)) return std::move(*refusal);
  }
  const bool offered = is_offered_tool(policy, tool_name);
  if (auto route = route_mcp_name(policy, tool_name, own_arguments(arguments))) return std::move(*route);
  if (const McpToolDescriptor* tool = find_mcp_tool(policy.deferred_mcp_tools, tool_name)) {
    return deferred_mcp_tool(refuse, *tool, tool_name);
  }
  if (trimmed == "workflow" && is_command_string_call(arguments)) {
    return refuse.with_visible_tools("LEGACY_COMMAND_DISABLED",
                                     "legacy workflow command strings are disabled for this session; use Operate "
                                     "with a structured resource and operation",
                                     Json::object(), tool_name);
  }

  TranslatedToolCall translated = translate_legacy_tool_call(tool_name, arguments);
  const std::string not_available = "tool `" + tool_name + "` is not available in this turn";
  if (translated.tool.empty()) {
    return refuse.with_visible_tools("TOOL_NOT_AVAILABLE", not_available, Json::object(), tool_name);
  }
  if (!offered && !is_offered_tool(policy, translated.tool)) {
    return refuse.with_visible_tools("TOOL_NOT_AVAILABLE", not_available, Json{{"normalizedToolName", translated.tool}},
                                     translated.tool);
  }
  if (auto route = route_mcp_name(policy, translated.tool, translated.input)) return std::move(*route);
  if (const McpToolDescriptor* tool = find_mcp_tool(policy.deferred_mcp_tools, translated.tool)) {
    return deferred_mcp_tool(refuse, *tool, translated.tool);
  }
  if (translated.tool == "workflow") {
    if (auto refusal = route_workflow_action(policy, translated.input)) {
      return make_error(std::move(*refusal), ErrorKind::Refused);
    }
  }
  return routed(policy, std::move(translated.tool), std::move(translated.input));
}

}  // namespace zarvo
