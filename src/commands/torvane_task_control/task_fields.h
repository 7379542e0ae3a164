// What the task channels share about a task's fields: the integer-list rule
// of the channels that take loose task fields (the runner's add channels and
// the update's patch), and the intent's copy in a definition's payload.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "scheduler/task_policy_records.h"

namespace zarvo {

// When the member holds an array, its whole-number elements in order (the
// others skipped, so the list may be empty); none for any other value.
std::optional<std::vector<int64_t>> task_integer_list_field(const Json& object, std::string_view key);

// The intent's action, instructions, risk note and metadata (unset ones
// null), and the verdict's decision and warnings, set in an object payload.
void write_intent_into_payload(Json& payload, const TaskIntentSchema& intent, const TaskPreviewResult& verdict);

}  // namespace zarvo
