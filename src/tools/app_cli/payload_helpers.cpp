#include "tools/app_cli/payload_helpers.h"

#include <string>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

std::optional<bool> flag_of(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_unsigned())
    return value.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX) && value.get<uint64_t>() != 0;
  if (value.is_number_integer()) return value.get<int64_t>() != 0;
  if (value.is_number_float()) return false;
  if (value.is_string()) {
    const std::string text = text_ascii_lower(trim_text(value.get_ref<const std::string&>()));
    if (text == "1" || text == "true" || text == "yes" || text == "on") return true;
    if (text == "0" || text == "false" || text == "no" || text == "off") return false;
  }
  return std::nullopt;
}

}  // namespace

Json merge_json_objects(const Json& base, const Json& overlay) {
  Json merged = base.is_object() ? base : Json::object();
  if (overlay.is_object())
    for (auto it = overlay.begin(); it != overlay.end(); ++it) merged[it.key()] = it.value();
  return merged;
}

std::optional<bool> first_flag_field(const Json& value, const std::vector<std::string_view>& keys) {
  if (!value.is_object()) return std::nullopt;
  for (std::string_view key : keys) {
    auto it = value.find(std::string(key));
    if (it == value.end()) continue;
    if (auto flag = flag_of(*it)) return flag;
  }
  return std::nullopt;
}

std::optional<bool> first_flag_option(const ParsedCliOptions& options, const std::vector<std::string_view>& names) {
  for (std::string_view name : names) {
    auto it = options.options.find(std::string(name));
    if (it == options.options.end()) continue;
    if (auto flag = flag_of(it->second)) return flag;
  }
  return std::nullopt;
}

}  // namespace zarvo
