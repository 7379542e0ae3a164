#include "commands/torvane_task_control/task_fields.h"

#include "helpers/json_members.h"

namespace zarvo {

std::optional<std::vector<int64_t>> task_integer_list_field(const Json& object, std::string_view key) {
  const Json* value = find_member(object, key);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<int64_t> list;
  for (const Json& element : *value)
    if (auto number = json_int64(&element)) list.push_back(*number);
  return list;
}

}  // namespace zarvo
