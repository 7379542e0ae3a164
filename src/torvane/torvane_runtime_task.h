// The torvane side of a recorded runtime task: a task that belongs to a
// torvane orchestration would carry its outcome into the torvane records.
#pragma once

#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

struct AppStore;

// Torvane orchestrations do not run runtime tasks in this build: nothing is
// changed and there is no payload. The caller holds the store lock.
std::optional<Json> torvane_runtime_task_payload(AppStore& store, const std::string& task_id);

}  // namespace zarvo
