// The torvane runner's own turns: one agent generation in the space's
// singleton session (run now) or in a task's automation session (a
// scheduler execution), its files and work item, then
// "torvane:runner-message". The prompt is never stored as a user message.
#pragma once

#include <optional>
#include <string>

#include "core/local_program_work.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// {artifactKind, artifacts, response, sessionId, success}. The turn runs as
// the work of `origin`.
Result<Json> run_torvane_turn(AppState& state, const std::string& prompt, const std::string& source,
                              const std::string& session_id, const std::string& title, const std::string& context_id,
                              const std::optional<std::string>& automation_kind,
                              const std::optional<std::string>& automation_id, WorkOrigin origin,
                              const std::string& execution_id = {});

Result<Json> run_torvane_runner_now(AppState& state, const std::string& prompt, const std::string& source);

// `source`: "scheduled-task", "long-cycle-task" or "scheduler-execution";
// the run file names `execution_id`; `origin` is the task's stored mark.
Result<Json> run_torvane_automation_job(AppState& state, const std::string& prompt, const std::string& source,
                                        const std::optional<std::string>& automation_kind,
                                        const std::optional<std::string>& automation_id, const std::string& title,
                                        WorkOrigin origin, const std::string& execution_id = {});

}  // namespace zarvo
