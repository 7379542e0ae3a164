// The scheduler's job definitions, rebuilt from the torvane tasks: every
// scheduled and every long-cycle task has exactly one definition mirroring
// it, which keeps the scheduler's bookkeeping and the task-contract fields it
// had; definitions not made from a task stay as they are, and those whose
// task is gone are dropped.
#pragma once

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

// The whole rebuild: every task's definition made again from it and the
// one found before, those made from no task kept, the rest dropped, sorted by
// `updatedAt` (newest first, ties in that order).
void rebuild_job_definitions(AppStore& store);

// Removes the failure-cooldown marker ("cooldown") from an object payload.
void clear_cooldown_marker(TorvaneJobDefinitionRecord& definition);

}  // namespace zarvo
