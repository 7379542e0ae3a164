// The forgiving member readers of JSON objects.
#include "helpers/json_members.h"

#include <limits>

#include "helpers/text_basics.h"
#include "helpers/text_paths.h"

namespace zarvo {

std::optional<int64_t> json_int64(const Json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) {
    auto n = value->get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(n);
  }
  return value->get<int64_t>();
}

std::optional<int64_t> json_int64_member(const Json& object, std::string_view key) {
  return json_int64(find_member(object, key));
}

std::string_view json_text_view(const Json& object, std::string_view key) {
  const Json* value = find_member(object, key);
  return value && value->is_string() ? trim_view(value->get_ref<const std::string&>()) : std::string_view();
}

const Json* find_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

Json member_or(const Json& object, std::string_view key, Json fallback) {
  const Json* found = find_member(object, key);
  return found ? *found : std::move(fallback);
}

std::optional<std::string> json_non_empty_string(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  if (member == nullptr) return std::nullopt;
  return json_self_text(*member);
}

std::optional<std::string> json_string_member(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

std::string json_text(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  if (member == nullptr || !member->is_string()) return {};
  return trim_text(member->get_ref<const std::string&>());
}

std::string json_str_camel_or_snake(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  if (object.contains(key)) return json_text(object, key);
  std::string snake;
  for (char c : key) {
    if (c >= 'A' && c <= 'Z') {
      snake += '_';
      snake += static_cast<char>(c - 'A' + 'a');
    } else {
      snake += c;
    }
  }
  return json_text(object, snake);
}

std::optional<std::string> first_payload_text(const Json& payload, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (auto text = json_non_empty_string(payload, key)) return text;
  }
  return std::nullopt;
}

std::optional<std::string> first_payload_text(const Json* payload, std::initializer_list<std::string_view> keys) {
  if (payload == nullptr) return std::nullopt;
  return first_payload_text(*payload, keys);
}

std::optional<bool> json_bool_member(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  if (member == nullptr || !member->is_boolean()) return std::nullopt;
  return member->get<bool>();
}

std::optional<uint64_t> json_count_member(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  if (member == nullptr) return std::nullopt;
  if (member->is_number_unsigned()) return member->get<uint64_t>();
  if (member->is_number_integer()) {
    const int64_t value = member->get<int64_t>();
    if (value < 0) return std::nullopt;
    return static_cast<uint64_t>(value);
  }
  if (!member->is_string()) return std::nullopt;
  std::string_view text = trim_view(member->get_ref<const std::string&>());
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::string> json_self_text(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string text = trim_text(value.get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<Json> parse_json_setting(const Json& settings, std::string_view key) {
  std::string text = json_text(settings, key);
  if (text.empty()) return std::nullopt;
  return parse_json_value(text);
}

}  // namespace zarvo
