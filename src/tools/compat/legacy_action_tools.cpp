// The legacy tools that take an "action" argument ("mcp", "skill",
// "runtime_control", "profile_doc"), the profile update tools and the app
// queries: each looks its action up in a table, and an action not in the
// table becomes an in-app command line.
#include <map>

#include "tools/compat/legacy_tool_parts.h"

namespace zarvo {

namespace {

// A table row: a workflow action, or (when `command` is set) a command line.
struct ActionTarget {
  std::string_view name;
  bool command = false;
};

using ActionTable = std::map<std::string, ActionTarget, std::less<>>;

std::string action_argument(const Json& args) {
  auto it = args.find("action");
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string hyphenated(std::string text) {
  for (char& c : text) {
    if (c == '_') c = '-';
  }
  return text;
}

// The call of the table's target for `action`, else the command line
// `fallback_prefix` + the action with "_" turned into "-".
TranslatedToolCall table_call(const ActionTable& table, const std::string& action, const Json& payload,
                              const std::string& legacy_tool, std::string_view fallback_prefix) {
  auto it = table.find(action);
  if (it == table.end()) {
    return build_workflow_command_call(std::string(fallback_prefix) + hyphenated(action), payload, legacy_tool, action);
  }
  if (it->second.command)
    return build_workflow_command_call(std::string(it->second.name), payload, legacy_tool, action);
  return build_workflow_action_call(std::string(it->second.name), payload, legacy_tool, action);
}

// "docType" (normalized when a text), "markdown" and "reason".
Json profile_payload(const Json& args) {
  Json payload = Json::object();
  copy_fields_if_present(payload, args, {"docType", "markdown", "reason"});
  if (auto doc_type = payload.find("docType"); doc_type != payload.end() && doc_type->is_string()) {
    *doc_type = normalize_profile_doc_type(doc_type->get<std::string>());
  }
  return payload;
}

Json query_payload(const Json& args) {
  Json payload = Json::object();
  copy_fields_if_present(payload, args, {"query", "status", "limit"});
  return payload;
}

TranslatedToolCall translate_app_query(const std::string& operation, const Json& payload) {
  static const ActionTable table = {
      {"work.list", {"work list", true}},
      {"spaces.list", {"spaces list", true}},
      {"advisors.list", {"advisors list", true}},
      {"knowledge.search", {"knowledge search", true}},
      {"settings.summary", {"settings summary", true}},
      {"chat.sessions.list", {"chat sessions list", true}},
      {"torvane.projects.list", {"torvane projects", true}},
      {"torvane.profile.onboarding", {"torvane profile-onboarding", true}},
      {"memory.search", {"memory.search"}},
      {"torvane.profile.bundle", {"torvane.profile.bundle"}},
  };
  auto it = table.find(operation);
  if (it == table.end()) return build_workflow_command_call("help", payload, "query", operation);
  if (it->second.command) return build_workflow_command_call(std::string(it->second.name), payload, "query", operation);
  return build_workflow_action_call(std::string(it->second.name), payload, "query", operation);
}

}  // namespace

TranslatedToolCall translate_mcp_action(const Json& args) {
  static const ActionTable table = {
      {"list", {"mcp.list"}},
      {"save", {"mcp.save"}},
      {"test", {"mcp.test"}},
      {"probe", {"mcp.test"}},
      {"call", {"mcp.call"}},
      {"sessions", {"mcp.sessions"}},
      {"list_tools", {"mcp.listTools"}},
      {"disconnect", {"mcp.disconnect"}},
      {"oauth_status", {"mcp.oauthStatus"}},
      {"oauth-status", {"mcp.oauthStatus"}},
      {"import_local", {"mcp.importLocal"}},
      {"import-local", {"mcp.importLocal"}},
      {"list_resources", {"mcp.listResources"}},
      {"disconnect_all", {"mcp.disconnectAll"}},
      {"disconnect-all", {"mcp.disconnectAll"}},
      {"discover_local", {"mcp.discoverLocal"}},
      {"discover-local", {"mcp.discoverLocal"}},
      {"list_resource_templates", {"mcp.listResourceTemplates"}},
  };
  return table_call(table, action_argument(args), args, "mcp", "mcp ");
}

TranslatedToolCall translate_skill_action(const Json& args) {
  static const ActionTable table = {
      {"list", {"skills.list"}},
      {"invoke", {"skills.invoke"}},
      {"ai_roles_list", {"ai roles-list", true}},
      {"market_install", {"skills market-install", true}},
      {"detect_protocol", {"ai detect-protocol", true}},
      {"test_connection", {"ai test-connection", true}},
  };
  return table_call(table, action_argument(args), args, "skill", "skills ");
}

TranslatedToolCall translate_runtime_action(const Json& args) {
  static const ActionTable table = {
      {"tasks_get", {"runtime.tasks.get"}},
      {"tasks_list", {"runtime.tasks.list"}},
      {"tasks_create", {"runtime.tasks.create"}},
      {"tasks_resume", {"runtime.tasks.resume"}},
      {"tasks_cancel", {"runtime.tasks.cancel"}},
      {"runtime_query", {"runtime.query"}},
      {"runtime_get_checkpoints", {"runtime.getCheckpoints"}},
      {"runtime_get_tool_results", {"runtime.getToolResults"}},
      {"runtime_resume", {"runtime resume", true}},
      {"runtime_get_trace", {"runtime get-trace", true}},
      {"runtime_fork_session", {"runtime fork-session", true}},
      {"background_tasks_get", {"runtime background get", true}},
      {"background_tasks_list", {"runtime background list", true}},
      {"background_tasks_cancel", {"runtime background cancel", true}},
      {"session_bridge_status", {"runtime session-bridge status", true}},
      {"session_enter_diagnostics", {"runtime session-enter-diagnostics", true}},
      {"session_bridge_get_session", {"runtime session-bridge get-session", true}},
      {"session_bridge_list_sessions", {"runtime session-bridge list-sessions", true}},
  };
  return table_call(table, action_argument(args), args, "runtime_control", "runtime ");
}

TranslatedToolCall translate_profile_doc(const Json& args) {
  static const ActionTable table = {
      {"read", {"torvane.profile.read"}},
      {"bundle", {"torvane.profile.bundle"}},
      {"update", {"torvane.profile.update"}},
  };
  const std::string action = action_argument(args);
  const Json payload = profile_payload(args);
  auto it = table.find(action);
  if (it == table.end()) return build_workflow_command_call("help torvane", payload, "profile_doc", action);
  return build_workflow_action_call(std::string(it->second.name), payload, "profile_doc", action);
}

TranslatedToolCall translate_update_profile_doc(const Json& args) {
  return build_workflow_action_call("torvane.profile.update", profile_payload(args), "torvane_update_profile_doc",
                                    std::nullopt);
}

TranslatedToolCall translate_update_creator_profile(const Json& args) {
  Json payload{{"docType", "brand_profile"}};
  copy_fields_if_present(payload, args, {"markdown", "reason"});
  return build_workflow_action_call("torvane.profile.update", payload, "torvane_update_creator_profile", std::nullopt);
}

TranslatedToolCall translate_app_query_from_payload(const Json& args) {
  auto operation = args.find("operation");
  const std::string name = operation != args.end() && operation->is_string() ? operation->get<std::string>() : "";
  return translate_app_query(name, query_payload(args));
}

TranslatedToolCall translate_app_query_operation(const std::string& operation, const Json& args) {
  return translate_app_query(operation, query_payload(args));
}

}  // namespace zarvo
