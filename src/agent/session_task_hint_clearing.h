// Removing a session's task hints from its metadata once the task they
// describe has been carried out.
#pragma once

#include <string>

#include "core/result.h"

namespace zarvo {

struct AppState;

// Removes the task-hint keys; stamps updatedAt only when one was there.
Status clear_session_task_hints(AppState& state, const std::string& session_id);
// The same, but only for metadata that holds "taskHints".
Status clear_session_task_hints_if_present(AppState& state, const std::string& session_id);

}  // namespace zarvo
