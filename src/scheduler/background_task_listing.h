// The scheduler's view of everything that runs in the background (job
// executions, runtime tasks, media follow-ups); its job operations are in
// job_operations.h. The list itself is not built yet and is empty.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "scheduler/job_operations.h"

namespace zarvo {

struct AppStore;

// The background-task entries; with `detailed`, with their turns and details.
std::vector<Json> list_background_tasks(const AppStore& store, bool detailed);

}  // namespace zarvo
