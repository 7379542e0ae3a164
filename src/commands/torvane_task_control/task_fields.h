// The integer-list rule shared by the task channels that take loose task
// fields (the runner's add channels and the update's patch).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// When the member holds an array, its whole-number elements in order (the
// others skipped, so the list may be empty); none for any other value.
std::optional<std::vector<int64_t>> task_integer_list_field(const Json& object, std::string_view key);

}  // namespace zarvo
