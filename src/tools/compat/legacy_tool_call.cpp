// The dispatch of legacy tool names to their translators, the virtual path
// split and the resource-call builders the translators share.
#include "tools/compat/legacy_tool_call.h"

#include <functional>
#include <map>

#include "helpers/text_basics.h"
#include "tools/compat/legacy_forms.h"
#include "tools/compat/legacy_tool_parts.h"

namespace zarvo {

namespace {

using Translator = std::function<TranslatedToolCall(const Json&)>;

TranslatedToolCall as_shell(const Json& args) { return {"shell", args}; }
TranslatedToolCall as_tool_search(const Json& args) { return {"tool_search", args}; }

Translator app_query(std::string operation) {
  return [operation](const Json& args) { return translate_app_query_operation(operation, args); };
}

Translator path_resource(std::string action) {
  return [action](const Json& args) { return build_path_resource_call(action, args); };
}

Translator knowledge_resource(std::string action) {
  return [action](const Json& args) { return build_knowledge_resource_call(action, args); };
}

const std::map<std::string, Translator, std::less<>>& translators() {
  static const std::map<std::string, Translator, std::less<>> table = {
      {"bash", as_shell},
      {"Bash", as_shell},
      {"shell", as_shell},
      {"tool_search", as_tool_search},
      {"mcp", translate_mcp_action},
      {"zarvo_mcp", translate_mcp_action},
      {"skill", translate_skill_action},
      {"zarvo_skill", translate_skill_action},
      {"runtime_control", translate_runtime_action},
      {"zarvo_runtime_control", translate_runtime_action},
      {"profile_doc", translate_profile_doc},
      {"zarvo_profile_doc", translate_profile_doc},
      {"torvane_update_profile_doc", translate_update_profile_doc},
      {"torvane_update_creator_profile", translate_update_creator_profile},
      {"query", translate_app_query_from_payload},
      {"zarvo_app_query", translate_app_query_from_payload},
      {"zarvo_list_spaces", app_query("spaces.list")},
      {"zarvo_list_advisors", app_query("advisors.list")},
      {"zarvo_search_memory", app_query("memory.search")},
      {"zarvo_list_work_items", app_query("work.list")},
      {"zarvo_search_knowledge", app_query("knowledge.search")},
      {"zarvo_list_chat_sessions", app_query("chat.sessions.list")},
      {"zarvo_get_settings_summary", app_query("settings.summary")},
      {"zarvo_list_torvane_projects", app_query("torvane.projects.list")},
      {"zarvo_read_path", path_resource("read")},
      {"zarvo_list_directory", path_resource("list")},
      {"knowledge_glob", knowledge_resource("list")},
      {"knowledge_grep", knowledge_resource("search")},
      {"knowledge_read", knowledge_resource("read")},
  };
  return table;
}

constexpr std::string_view kKnowledgeArguments[] = {"advisorId", "sourceId", "rootPath", "path",
                                                    "pattern",   "query",    "blockId",  "anchorId",
                                                    "offset",    "limit",    "maxChars", "snippetChars"};

}  // namespace

void copy_fields_if_present(Json& destination, const Json& source, std::initializer_list<std::string_view> keys) {
  if (!source.is_object()) return;
  for (std::string_view key : keys) {
    auto it = source.find(key);
    if (it != source.end()) destination[std::string(key)] = *it;
  }
}

void copy_field_renamed(Json& destination, const Json& source, std::string_view source_key,
                        std::string_view destination_key) {
  if (!source.is_object()) return;
  auto it = source.find(source_key);
  if (it != source.end()) destination[std::string(destination_key)] = *it;
}

TranslatedToolCall build_path_resource_call(const std::string& action, const Json& arguments) {
  Json input{{"action", action}};
  copy_fields_if_present(input, arguments, {"path", "limit", "maxChars"});
  return {"resource", std::move(input)};
}

TranslatedToolCall build_knowledge_resource_call(const std::string& action, const Json& arguments) {
  Json input{{"scope", "knowledge"}, {"action", action}};
  if (arguments.is_object()) {
    for (std::string_view key : kKnowledgeArguments) copy_field_renamed(input, arguments, key, key);
  }
  return {"resource", std::move(input)};
}

TranslatedToolCall build_knowledge_resource_call_at(const std::string& action, const std::string& path,
                                                    const Json& arguments, const std::string& legacy_tool) {
  Json input{{"action", action}};
  if (starts_with(action, "knowledge.")) input["scope"] = "knowledge";
  if (!is_blank(path)) input["path"] = path;
  copy_fields_if_present(input, arguments,
                         {"query", "pattern", "glob", "advisorId", "sourceId", "rootPath", "blockId", "anchorId",
                          "offset", "limit", "maxChars", "snippetChars", "retrievalMode", "memberId", "collabMemberId",
                          "maxBytes"});
  if (auto glob = input.find("glob"); glob != input.end()) {
    Json value = std::move(*glob);
    input.erase("glob");
    if (!input.contains("pattern")) input["pattern"] = std::move(value);
  }
  // "knowledge://" alone names the whole root of the scope. A listing or a
  // search of it says so by the pattern of every file, so that a call that
  // names no advisor, member or source still reaches the workspace's own
  // knowledge folder instead of failing for want of a scope.
  auto pattern = input.find("pattern");
  const bool has_pattern =
      pattern != input.end() && pattern->is_string() && !is_blank(pattern->get_ref<const std::string&>());
  if (is_blank(path) && !has_pattern && (action == "knowledge.list" || action == "knowledge.search")) {
    input["pattern"] = "**/*";
  }
  if (auto note = build_compat_note(legacy_tool, std::nullopt, action)) input["__compat"] = std::move(*note);
  return {"resource", std::move(input)};
}

std::pair<std::string, std::string> split_virtual_path(std::string_view path) {
  const std::string_view trimmed = trim_view(path);
  const size_t separator = trimmed.find("://");
  if (separator == std::string_view::npos) return {"workspace", std::string(trimmed)};
  std::string_view rest = trimmed.substr(separator + 3);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return {text_ascii_lower(trim_view(trimmed.substr(0, separator))), std::string(rest)};
}

std::string first_path_segment(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text.substr(0, text.find('/')));
}

TranslatedToolCall translate_legacy_tool_call(const std::string& name, const Json& arguments) {
  // The older forms of the canonical families read non-object arguments
  // their own way.
  if (name == "Zarvo" || name == "Operate") return translate_operate_form(arguments);
  if (name == "app_cli" || name == "workflow") return translate_workflow_form(arguments);
  if (name == "zarvo_fs" || name == "resource") return translate_resource_form(arguments);
  const Json args = arguments.is_object() ? arguments : Json::object();
  if (name == "Read" || name == "List" || name == "Search" || name == "Write") {
    return translate_virtual_path_call(name, args);
  }
  const auto& table = translators();
  auto it = table.find(name);
  if (it == table.end()) return TranslatedToolCall{};
  return it->second(args);
}

}  // namespace zarvo
