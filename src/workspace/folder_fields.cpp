// The lenient member rules of the workspace folder files.
#include "workspace/folder_fields.h"

#include <limits>

namespace zarvo {

namespace {

std::optional<int64_t> as_int64(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
  if (value.is_number_unsigned()) {
    uint64_t u = value.get<uint64_t>();
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return static_cast<int64_t>(u);
  }
  return std::nullopt;
}

}  // namespace

Json folder_file_value(Json value) {
  if (!value.is_object()) return value;
  for (auto it = value.begin(); it != value.end();) {
    if (it->is_null()) it = value.erase(it);
    else ++it;
  }
  return value;
}

const Json* first_present_member(const Json& object, FolderKeys keys) {
  if (!object.is_object()) return nullptr;
  for (std::string_view key : keys) {
    auto it = object.find(key);
    if (it != object.end()) return &*it;
  }
  return nullptr;
}

std::optional<std::string> folder_text(const Json& object, FolderKeys keys) {
  const Json* value = first_present_member(object, keys);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::string folder_text_or(const Json& object, FolderKeys keys, std::string_view fallback) {
  return folder_text(object, keys).value_or(std::string(fallback));
}

std::string folder_time(const Json& object, FolderKeys keys) { return folder_text_or(object, keys, "0"); }

std::optional<int64_t> folder_integer(const Json& object, FolderKeys keys) {
  const Json* value = first_present_member(object, keys);
  if (!value) return std::nullopt;
  return as_int64(*value);
}

std::optional<double> folder_number(const Json& object, FolderKeys keys) {
  const Json* value = first_present_member(object, keys);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<bool> folder_bool(const Json& object, FolderKeys keys) {
  const Json* value = first_present_member(object, keys);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::vector<std::string> folder_text_list(const Json& object, FolderKeys keys) {
  std::vector<std::string> out;
  const Json* value = first_present_member(object, keys);
  if (!value || !value->is_array()) return out;
  for (const Json& element : *value)
    if (element.is_string()) out.push_back(element.get<std::string>());
  return out;
}

std::optional<std::vector<int64_t>> folder_integer_list(const Json& object, FolderKeys keys) {
  const Json* value = first_present_member(object, keys);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<int64_t> out;
  for (const Json& element : *value)
    if (auto number = as_int64(element)) out.push_back(*number);
  return out;
}

std::optional<Json> folder_json(const Json& object, FolderKeys keys) {
  const Json* value = first_present_member(object, keys);
  if (!value) return std::nullopt;
  return *value;
}

const Json& folder_object(const Json& object, std::string_view key) {
  static const Json kNull;
  const Json* value = first_present_member(object, {key});
  return value && value->is_object() ? *value : kNull;
}

}  // namespace zarvo
