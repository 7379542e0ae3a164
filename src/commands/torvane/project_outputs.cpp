// Reading what a content project's agents left.
#include "commands/torvane/project_outputs.h"

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "json/json_optional.h"

namespace zarvo {

namespace {}  // namespace

std::vector<Json> project_orchestration_outputs(const TorvaneProjectRecord& project) {
  const Json* outputs = find_member(project.metadata, "orchestrationOutputs");
  if (!outputs || !outputs->is_array()) return {};
  return std::vector<Json>(outputs->begin(), outputs->end());
}

std::optional<Json> find_output_by_role(const std::vector<Json>& outputs, std::string_view role_id) {
  for (const Json& output : outputs) {
    const Json* role = find_member(output, "roleId");
    if (role && role->is_string() && role->get_ref<const std::string&>() == role_id) return output;
  }
  return std::nullopt;
}

Json output_artifact(const std::optional<Json>& output) {
  if (!output) return nullptr;
  const Json* artifact = find_member(*output, "artifact");
  if (!artifact || !artifact->is_string()) return nullptr;
  std::string text = trim_text(artifact->get_ref<const std::string&>());
  if (text.empty()) return nullptr;
  if (std::optional<Json> parsed = extract_json_from_text(text)) return std::move(*parsed);
  return Json{{"raw", std::move(text)}};
}

Json output_digest(const std::optional<Json>& output) {
  if (!output) return nullptr;
  return Json{
      {"artifact", first_present_or(*output, {"artifact"}, nullptr)},
      {"handoff", first_present_or(*output, {"handoff"}, nullptr)},
      {"issues", first_present_or(*output, {"issues"}, Json::array())},
      {"risks", first_present_or(*output, {"risks"}, Json::array())},
      {"roleId", first_present_or(*output, {"roleId"}, nullptr)},
      {"summary", first_present_or(*output, {"summary"}, nullptr)},
  };
}

Json first_present_or(const Json& object, std::initializer_list<std::string_view> keys, Json fallback) {
  const Json* value = first_present_member(object, keys);
  return value ? *value : std::move(fallback);
}

std::optional<std::string> first_nonempty_text(const Json& value, std::initializer_list<std::string_view> keys) {
  return first_payload_text(value, keys);
}

std::vector<std::string> text_list_from_value(const Json* value) {
  std::vector<std::string> items;
  if (!value || !value->is_array()) return items;
  for (const Json& element : *value) {
    if (element.is_string()) {
      std::string text = trim_text(element.get_ref<const std::string&>());
      if (!text.empty()) items.push_back(std::move(text));
    } else if (element.is_object()) {
      items.push_back(json_compact_text(element));
    }
  }
  return items;
}

std::vector<std::string> text_list_from_value(const Json& value) { return text_list_from_value(&value); }

Json text_list_value(const std::vector<std::string>& items) {
  Json list = Json::array();
  for (const std::string& item : items) list.push_back(item);
  return list;
}

Json project_summary_value(const TorvaneProjectRecord& project) {
  return Json{
      {"contentFormat", text_or_null(project.content_format)},
      {"goal", project.goal},
      {"id", project.id},
      {"platform", text_or_null(project.platform)},
      {"runtimeTaskId", text_or_null(project.runtime_task_id)},
  };
}

std::string project_folder_slug(std::string_view id) {
  std::string slug;
  for (size_t pos = 0; pos < id.size();) {
    const unsigned char c = static_cast<unsigned char>(id[pos]);
    const size_t length = text_char_length_at(id, pos);
    pos += length;
    char mapped = '-';
    if (c >= 'A' && c <= 'Z') mapped = static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') mapped = static_cast<char>(c);
    // One hyphen for a run: the same as mapping each and merging "--".
    if (mapped == '-' && !slug.empty() && slug.back() == '-') continue;
    slug.push_back(mapped);
  }
  while (!slug.empty() && slug.front() == '-') slug.erase(slug.begin());
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug.empty() ? std::string("torvane-project") : slug;
}

}  // namespace zarvo
