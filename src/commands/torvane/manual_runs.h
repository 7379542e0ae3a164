// "torvane:runner-run-scheduled-now" and "torvane:runner-run-long-cycle-now":
// one run of a task outside its schedule. The execution is queued, the
// task's automation session gets the run's instruction as one user message
// per execution, and the run goes on in the background; the answer comes as
// soon as it is queued.
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The definition of that kind whose id is `id`, else the first whose source
// task is `id`; "任务未找到" otherwise.
Result<std::string> find_task_id_by_owner(const AppStore& store, std::string_view source_kind, const std::string& id);

// Appends the automation user message of the execution unless the session
// holds it already.
Status record_torvane_automation_user_message(AppState& state, const std::string& session_id,
                                              const std::string& execution_id, const std::string& instruction);

// {success, executionId, sessionId, run: {queued: true, sessionId}}.
Result<Json> run_torvane_scheduled_task_now(AppState& state, const Json& payload);
Result<Json> run_torvane_long_cycle_task_now(AppState& state, const Json& payload);

}  // namespace zarvo
