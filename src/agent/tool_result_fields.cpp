// Tool result readers and workflow skill activation.
#include "agent/tool_result_fields.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

// The result's `data` member when it has one, whatever it holds.
const Json& data_object(const Json& result) {
  if (result.is_object()) {
    auto it = result.find("data");
    if (it != result.end()) return *it;
  }
  return result;
}

// An integer member that fits a signed 64-bit number.
std::optional<int64_t> integer_member(const Json& object, const char* key) {
  const Json* value = find_member(object, key);
  if (!value) return std::nullopt;
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<int64_t>();
  if (value->is_number_unsigned() && value->get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()))
    return static_cast<int64_t>(value->get<uint64_t>());
  return std::nullopt;
}

}  // namespace

std::optional<std::string> tool_result_text_body(const Json& result) {
  static const Json kNone;
  const Json& data = data_object(result);
  if (auto text = first_payload_text(data, {"content", "body", "markdown"})) return text;
  const Json* inner = find_member(data, "result");
  if (!inner) return std::nullopt;
  if (auto text = first_payload_text(*inner, {"content", "body", "markdown"})) return text;
  const Json* script = find_member(*inner, "script");
  return first_payload_text(script ? *script : kNone, {"body", "content"});
}

bool tool_result_has_saved_output(const Json& result) {
  const Json& data = data_object(result);
  std::optional<int64_t> saved = integer_member(data, "savedBytes");
  if (!saved) saved = integer_member(data, "saved_bytes");
  if (saved && *saved > 0) return true;
  return tool_result_text_body(result).has_value();
}

std::optional<std::string> tool_result_file_path(const Json& result) {
  return first_payload_text(data_object(result), {"filePath", "newPath", "path", "projectPath", "contentPath"});
}

std::vector<ActivatedSkill> workflow_skill_activation(const std::string& tool_name, const Json& result) {
  if (tool_name != "workflow") return {};
  const Json& data = data_object(result);
  const Json* transition = find_member(data, "activationTransition");
  if (!transition) return {};
  const Json* go_on = find_member(*transition, "continueWithUpdatedContext");
  if (!go_on || !go_on->is_boolean() || !go_on->get<bool>()) return {};
  std::optional<std::string> description = json_non_empty_string(data, "description");
  const bool persisted = json_bool_member(data, "persistedToSession").value_or(false);
  std::vector<ActivatedSkill> skills;
  if (const Json* names = find_member(*transition, "activatedSkillNames"); names && names->is_array())
    for (const Json& name : *names)
      if (std::optional<std::string> text = json_self_text(name)) skills.push_back({*text, description, persisted});
  std::stable_sort(skills.begin(), skills.end(), [](const ActivatedSkill& a, const ActivatedSkill& b) {
    return text_ascii_lower(a.name) < text_ascii_lower(b.name);
  });
  std::vector<ActivatedSkill> unique;
  for (ActivatedSkill& skill : skills)
    if (unique.empty() || text_ascii_lower(unique.back().name) != text_ascii_lower(skill.name))
      unique.push_back(std::move(skill));
  return unique;
}

}  // namespace zarvo
