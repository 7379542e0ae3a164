#include "commands/torvane_task_control/task_fields.h"

#include <limits>

#include "helpers/json_members.h"

namespace zarvo {

namespace {

std::optional<int64_t> whole_number(const Json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned()) {
    auto unsigned_value = value.get<uint64_t>();
    if (unsigned_value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(unsigned_value);
  }
  return value.get<int64_t>();
}

}  // namespace

std::optional<int64_t> task_integer_field(const Json& object, std::string_view key) {
  const Json* value = find_member(object, key);
  return value ? whole_number(*value) : std::nullopt;
}

std::optional<std::vector<int64_t>> task_integer_list_field(const Json& object, std::string_view key) {
  const Json* value = find_member(object, key);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<int64_t> list;
  for (const Json& element : *value)
    if (auto number = whole_number(element)) list.push_back(*number);
  return list;
}

}  // namespace zarvo
