// The background-task channels: one list of what runs in the background, and
// looking at, retrying, cancelling and archiving one entry. The list and the
// job operations are the scheduler's; a cancel of an id the scheduler does
// not know falls back to the store's runtime tasks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> list_background_tasks_command(AppState& state);
// The first entry whose "id", "executionId", "definitionId" or "sourceTaskId" is the id.
std::optional<Json> find_background_task(const std::vector<Json>& entries, const std::string& task_id);
Result<Json> get_background_task(AppState& state, const std::string& task_id);
Result<Json> retry_background_task(AppState& state, const std::string& task_id);
Result<Json> cancel_background_task(AppState& state, const std::string& task_id);
Result<Json> archive_background_task(AppState& state, const std::string& task_id);

}  // namespace zarvo
