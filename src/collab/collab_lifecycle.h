// The task lifecycle: the named actions that move a task (claim, start,
// complete, fail, cancel, wait for review), a new attempt of a task, pinning
// the agent session and folder a task runs in, and attaching artifacts
// through a progress report. Leases are data only: nothing here expires or
// renews them. The caller holds the store lock; nothing here locks, saves or
// emits.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"
#include "records/collab_records.h"
#include "collab/collab_tasks.h"

namespace zarvo {

struct AppStore;

// Every check (the member, the claim rules, the action and the transition)
// comes before any field of the task is written.
Result<CollabTaskRecord> collab_apply_task_lifecycle(AppStore& store, const Json& payload, std::string_view action,
                                                     TaskMover mover);
Result<CollabTaskRecord> collab_apply_task_lifecycle(AppStore& store, const Json& payload, std::string_view action);
Result<CollabTaskRecord> collab_retry_task(AppStore& store, const Json& payload);
Result<CollabTaskRecord> collab_pin_task_session(AppStore& store, const Json& payload);
Result<CollabProgressReportRecord> collab_attach_artifact(AppStore& store, const Json& payload);
Json merge_task_metadata(const Json& base, const Json& patch);

}  // namespace zarvo
