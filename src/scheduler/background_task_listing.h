// The scheduler's view of everything that runs in the background: one entry
// of a single shape per job definition (with its latest execution), per
// latest execution of a definition that is gone, and per headless runtime
// task (media follow-ups aside), newest first. Its job operations are in
// job_operations.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "scheduler/job_operations.h"

namespace zarvo {

struct AppStore;

struct RuntimeTask;

// The entries (the caller holds the store); with `detailed`, with their turns.
std::vector<Json> list_background_tasks(const AppStore& store, bool detailed);

// "queued", "failed", "completed", "cancelled" or "thinking".
std::string execution_phase_label(const std::string& status);

Json runtime_task_background_entry(const RuntimeTask& task, bool turns);

}  // namespace zarvo
