// The scheduler's job definitions, rebuilt from the torvane tasks: every
// scheduled and every long-cycle task has exactly one definition mirroring
// it, which keeps the scheduler's bookkeeping and the task-contract fields it
// had; definitions not made from a task stay as they are, and those whose
// task is gone are dropped.
#pragma once

#include <string>
#include <string_view>

namespace zarvo {

struct AppStore;
struct TorvaneJobDefinitionRecord;

// Brings the store's job definitions in step with the tasks (the caller holds
// the store and saves); answers whether they changed. The list it leaves is
// the whole rebuild's, but while every task has its own definition it costs a
// comparison of each definition with its task (no JSON built), a definition
// made again only for a task that changed, and a sort only when the order
// moved; the whole rebuild runs only when definitions are missing, left over
// or doubled. Two calls in a row leave the same list. Cannot fail.
bool sync_job_definitions(AppStore& store);

// After a store step that changed one task (its own members, never its id)
// and perhaps its definition, and nothing else of the tasks or the
// definitions: the list `sync_job_definitions` would leave, made by
// bringing that one definition in step with its task and moving it to its
// place, without looking at the others. That holds only when the step began
// on definitions in step with the tasks, one of its own for every task
// (`in_step_before`: `job_definitions_synced_one_per_task` at the step's
// start); otherwise, and when its place ties with a neighbour's
// `updatedAt`, it is the whole `sync_job_definitions`. Answers whether the
// definitions changed.
bool sync_job_definition_of_task(AppStore& store, bool in_step_before, std::string_view source_kind,
                                 const std::string& task_id);

// The whole rebuild: every task's definition made again from it and the
// one found before, those made from no task kept, the rest dropped, sorted by
// `updatedAt` (newest first, ties in that order).
void rebuild_job_definitions(AppStore& store);

// Removes the failure-cooldown marker ("cooldown") from an object payload.
void clear_cooldown_marker(TorvaneJobDefinitionRecord& definition);

}  // namespace zarvo
