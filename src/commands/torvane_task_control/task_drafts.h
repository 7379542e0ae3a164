// The second step of a torvane task: the previewed intent, proven unchanged
// by its token and judged again, stored as a draft (a disabled job definition
// waiting for the user) with, unless the user made it by hand, a review docket
// through which the user approves or discards it.
#pragma once

#include <optional>
#include <string>

#include "core/local_program_work.h"
#include "core/result.h"
#include "json/json_write.h"
#include "scheduler/task_policy_records.h"

namespace zarvo {

struct AppState;
struct AppStore;

// How far a schedule's first run may have moved on since the preview whose
// token is handed back.
inline constexpr int64_t kPreviewRunAtDriftMs = 10 * 60 * 1000;

// Under the caller's store lock. A fresh evaluation whose token must equal
// `preview_token`; for an interval or long-cycle schedule, whose first run
// moves with the clock, the token of the same evaluation taken at
// `preview_run_at` (at most kPreviewRunAtDriftMs earlier) counts too. A
// pending draft of the same owner scope and fingerprint is answered again
// ({draftId, definition, created false, preview}); else the draft is appended
// with its docket ({..., created true, reviewDocketId}). A failed docket takes
// the draft back. `origin`: who drafted it, stored on the draft (a local
// program's draft says so in its docket, and its task runs as that work).
Result<Json> draft_from_task_preview(AppStore& store, const TaskIntentSchema& intent, const std::string& preview_token,
                                     const std::optional<std::string>& preview_run_at, WorkOrigin origin);

// What a task's confirmation docket asks the user about.
enum class TaskConfirmation { kNewTask, kChangedTask };

// Under the caller's store lock: the pending docket through which the user
// confirms or discards the definition `definition_id` (the draft's own id, or
// a changed task's definition), opened unless one is open; its id, or null
// for a task the user made by hand in the task center (confirmed there).
// The docket names a program on this computer when `origin` is one.
Result<Json> open_task_confirmation_docket(AppStore& store, const TaskIntentSchema& intent,
                                           const TaskPreviewResult& preview, const std::string& definition_id,
                                           TaskConfirmation what, WorkOrigin origin);

// The summary's stand-in for who asked: "Torvane", or the local program.
inline constexpr const char* kLocalProgramAsker = "本机的其他程序（通过助手服务）";

// "torvane:task-create": {success, draftId, definition, preview, created};
// the draft's origin is this thread's (the caller's) work.
Result<Json> create_torvane_task_draft(AppState& state, const Json& payload);

}  // namespace zarvo
