// The scheduler's job definitions, rebuilt from the torvane tasks: every
// scheduled and every long-cycle task has exactly one definition mirroring
// it, which keeps the scheduler's bookkeeping and the task-contract fields it
// had; definitions not made from a task stay as they are, and those whose
// task is gone are dropped.
#pragma once

namespace zarvo {

struct AppStore;
struct TorvaneJobDefinitionRecord;

// Replaces the store's job definitions (the caller holds the store and saves).
// Two calls in a row leave the same list. Cannot fail.
void sync_job_definitions(AppStore& store);

// Removes the failure-cooldown marker ("cooldown") from an object payload.
void clear_cooldown_marker(TorvaneJobDefinitionRecord& definition);

}  // namespace zarvo
