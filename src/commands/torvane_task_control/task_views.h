// The read-only task center over the torvane job definitions: the list of an
// owner scope's tasks (drafts included unless asked otherwise), each with its
// latest execution, and the counters over definitions and executions.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;
struct AppStore;
struct TorvaneJobDefinitionRecord;
struct TorvaneJobExecutionRecord;

// Each definition id's latest execution: the greatest `updatedAt` by bytes,
// the later one in stored order on a tie. One pass over the executions; the
// keys and records are the store's own.
using LatestExecutions = std::unordered_map<std::string_view, const TorvaneJobExecutionRecord*>;
LatestExecutions latest_executions(const std::vector<TorvaneJobExecutionRecord>& executions, size_t definitions = 0);

// The members of an execution that a task view shows, copied into an
// otherwise empty record, and whether two executions agree in them.
TorvaneJobExecutionRecord execution_view_fields(const TorvaneJobExecutionRecord& execution);
bool same_execution_view_fields(const TorvaneJobExecutionRecord& a, const TorvaneJobExecutionRecord& b);

// One definition as the task center shows it (no payload, its keys lifted),
// with its latest execution (null when none). It reads only the execution's
// view fields.
Json torvane_task_view(const TorvaneJobDefinitionRecord& definition, const TorvaneJobExecutionRecord* latest);

// Which definitions a list shows: "ownerScope" (trimmed text; blank or absent
// for every owner) and "includeDrafts" (true unless the boolean false).
struct TaskListFilter {
  std::optional<std::string> owner_scope;
  bool include_drafts = true;
};
TaskListFilter task_list_filter(const Json& payload);

// Calls `listed` with each definition the filter lets through, in stored
// order, with its position in the store's list and its latest execution
// (null when none). The caller holds the store.
using ListedTask =
    std::function<void(const TorvaneJobDefinitionRecord&, size_t position, const TorvaneJobExecutionRecord* latest)>;
void for_each_listed_task(const AppStore& store, const TaskListFilter& filter, const ListedTask& listed);
// The answer {success, items, count} around the listed items.
Json torvane_task_list_answer(Json items, size_t count);
// The list's answer with every view built anew as a tree.
Json torvane_task_list_built(const AppStore& store, const TaskListFilter& filter);

// "torvane:task-list": {ownerScope, includeDrafts} -> {success, items, count},
// the items one pre-written array of views kept between lists
// (task_view_cache.h).
Result<Json> list_torvane_tasks(AppState& state, const Json& payload);
// "torvane:task-stats": {success, definitions, executions}.
Result<Json> torvane_task_stats(AppState& state, const Json& payload);

}  // namespace zarvo
