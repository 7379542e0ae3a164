// The read-only task center over the torvane job definitions: the list of an
// owner scope's tasks (drafts included unless asked otherwise), each with its
// latest execution, and the counters over definitions and executions.
#pragma once

#include <string>
#include <unordered_map>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;
struct TorvaneJobDefinitionRecord;
struct TorvaneJobExecutionRecord;

// Each definition id's latest execution: the greatest `updatedAt` by bytes,
// the later one in stored order on a tie. One pass over the executions.
using LatestExecutions = std::unordered_map<std::string, const TorvaneJobExecutionRecord*>;
LatestExecutions latest_executions(const std::vector<TorvaneJobExecutionRecord>& executions);

// One definition as the task center shows it (no payload, its keys lifted).
Json torvane_task_view(const TorvaneJobDefinitionRecord& definition, const LatestExecutions& latest);

// "torvane:task-list": {ownerScope, includeDrafts} -> {success, items, count}.
Result<Json> list_torvane_tasks(AppState& state, const Json& payload);
// "torvane:task-stats": {success, definitions, executions}.
Result<Json> torvane_task_stats(AppState& state, const Json& payload);

}  // namespace zarvo
