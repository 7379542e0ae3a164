// The compat note, the workflow call builders and the argument reshapers.
#include "tools/compat/compat_blocks.h"

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

void set_if_not_blank(Json& note, const char* key, const OptName& text) {
  if (text && !is_blank(*text)) note[key] = *text;
}

TranslatedToolCall workflow_call(Json input, const Json& payload, std::optional<Json> note) {
  if (payload.is_object()) input["payload"] = payload;
  if (note) input["__compat"] = std::move(*note);
  return TranslatedToolCall{"workflow", std::move(input)};
}

}  // namespace

std::optional<Json> build_compat_note(const OptName& legacy_tool, const OptName& legacy_command,
                                      const OptName& translated_action) {
  Json note = Json::object();
  set_if_not_blank(note, "legacyToolName", legacy_tool);
  set_if_not_blank(note, "legacyCommand", legacy_command);
  set_if_not_blank(note, "translatedAction", translated_action);
  if (note.empty()) return std::nullopt;
  return note;
}

TranslatedToolCall build_workflow_action_call(const std::string& action, const Json& payload,
                                              const OptName& legacy_tool, const OptName& legacy_command) {
  return workflow_call(Json{{"action", action}}, payload, build_compat_note(legacy_tool, legacy_command, action));
}

TranslatedToolCall build_workflow_command_call(const std::string& command, const Json& payload,
                                               const OptName& legacy_tool, const OptName& legacy_command) {
  return workflow_call(Json{{"command", command}}, payload,
                       build_compat_note(legacy_tool, legacy_command, std::nullopt));
}

Json rename_id_field(const Json& value, const std::string& key) {
  Json object = value.is_object() ? value : Json::object();
  auto id = object.find("id");
  if (id == object.end()) return object;
  Json moved = std::move(*id);
  object.erase("id");
  if (!object.contains(key)) object[key] = std::move(moved);
  return object;
}

Json lift_payload_fields(const Json& object) {
  Json lifted = object.is_object() ? object : Json::object();
  auto payload = lifted.find("payload");
  if (payload == lifted.end() || !payload->is_object()) return lifted;
  const Json inner = *payload;
  for (auto it = inner.begin(); it != inner.end(); ++it) {
    if (!lifted.contains(it.key())) lifted[it.key()] = it.value();
  }
  return lifted;
}

std::string normalize_profile_doc_type(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  while (ends_with(text, ".md")) text.remove_suffix(3);
  while (ends_with(text, ".markdown")) text.remove_suffix(9);
  const std::string lowered = text_ascii_lower(text);
  if (lowered == "soul" || lowered == "agent") return lowered;
  return "brand_profile";
}

std::optional<std::string> find_command_option(const std::vector<std::string>& args,
                                               std::initializer_list<std::string_view> names) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    for (std::string_view name : names) {
      if (arg == name) {
        if (i + 1 < args.size()) return args[i + 1];
        return std::nullopt;
      }
    }
    for (std::string_view name : names) {
      if (arg.size() > name.size() && starts_with(arg, name) && arg[name.size()] == '=') {
        return arg.substr(name.size() + 1);
      }
    }
  }
  return std::nullopt;
}

}  // namespace zarvo
