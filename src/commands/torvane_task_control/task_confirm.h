// The last step of a torvane task: a draft confirmed into a scheduled or
// long-cycle task with its job definition, or discarded. Only the user
// confirms: the agent's command tool and outside callers may discard only.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;
struct AppStore;
struct ReviewDocketRecord;

// Every pending docket of the draft takes `status` with decidedAt/updatedAt now.
void mark_task_draft_dockets(std::vector<ReviewDocketRecord>& dockets, const std::string& draft_id,
                             const std::string& status);

// Under the caller's store lock; no save, no event. Declined: the draft and its
// definitions go, its dockets "rejected". Confirmed: the intent judged again
// without the draft, the task appended, the definitions rebuilt, the new
// definition given the draft's contract fields, the dockets "approved".
// A changed task waiting for confirmation (its definition has a source task)
// is judged again and switched back on when confirmed, left switched off
// when declined ({confirmed false, cancelled false, paused true}).
Result<Json> resolve_task_draft(AppStore& store, const std::string& draft_id, bool confirm);

// {"draftId", "confirm"} (confirm only when the boolean true): {success, result}.
// "torvane:task-confirm"; a confirmation from anyone but the window's user is
// refused before it by the caller table (commands/caller_rules.h).
Result<Json> confirm_torvane_task_draft(AppState& state, const Json& payload);

}  // namespace zarvo
