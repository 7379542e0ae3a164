// The payload field rules shared by the task channels that take loose task
// fields (the runner's add channels and the update's patch): a text is a
// non-blank JSON string, trimmed; an integer is a JSON whole number within
// 64 signed bits (30.5, 3e1 and "30" count as missing); an integer list keeps
// the integer elements of an array, in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

std::optional<int64_t> task_integer_field(const Json& object, std::string_view key);
std::optional<std::vector<int64_t>> task_integer_list_field(const Json& object, std::string_view key);

}  // namespace zarvo
