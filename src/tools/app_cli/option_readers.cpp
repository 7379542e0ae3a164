#include "tools/app_cli/option_readers.h"

#include <algorithm>

#include "helpers/text_basics.h"

namespace zarvo {

Json options_object(const ParsedCliOptions& parsed) {
  Json object = Json::object();
  for (const auto& [name, value] : parsed.options) object[name] = value;
  return object;
}

std::optional<std::string> first_scalar_field_as_text(const Json& object, const std::vector<std::string_view>& keys) {
  if (!object.is_object()) return std::nullopt;
  for (std::string_view key : keys) {
    auto it = object.find(std::string(key));
    if (it == object.end()) continue;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_boolean()) return it->get<bool>() ? "true" : "false";
    if (it->is_number()) return json_compact_text(*it);
  }
  return std::nullopt;
}

std::optional<int64_t> first_i64_field(const Json& object, const std::vector<std::string_view>& keys) {
  if (!object.is_object()) return std::nullopt;
  for (std::string_view key : keys) {
    auto it = object.find(std::string(key));
    if (it == object.end()) continue;
    if (it->is_number_unsigned()) {
      if (it->get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(it->get<uint64_t>());
      continue;
    }
    if (it->is_number_integer()) return it->get<int64_t>();
    if (!it->is_string()) continue;
    if (auto value = parse_signed_i64(trim_text(it->get_ref<const std::string&>()))) return value;
  }
  return std::nullopt;
}

std::optional<int64_t> i64_member(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned() && it->get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX))
    return static_cast<int64_t>(it->get<uint64_t>());
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<int64_t>();
  return std::nullopt;
}

int64_t command_limit(const Json& options, const Json& payload, int64_t fallback, int64_t most) {
  std::optional<int64_t> limit = first_i64_field(options, {"limit"});
  if (!limit) limit = i64_member(payload, "limit");
  return std::clamp<int64_t>(limit.value_or(fallback), 1, most);
}

const Json* find_item_by_id(const Json& items, const std::string& id) {
  if (!items.is_array()) return nullptr;
  for (const Json& item : items) {
    if (!item.is_object()) continue;
    auto it = item.find("id");
    if (it != item.end() && it->is_string() && it->get_ref<const std::string&>() == id) return &item;
  }
  return nullptr;
}

}  // namespace zarvo
