// "tasks:resume": a stored runtime task worked through to an outcome in one
// call: set running, routed, worked by its team of roles with review, repair
// planner and repair pass, written as a Markdown file in the workspace and
// recorded on the task, whose node changes and checkpoints then go out as
// events. One resume per task runs at a time; "tasks:cancel" stops it.
#pragma once

#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr std::string_view kResumeAlreadyRunning = "任务正在执行中";
inline constexpr std::string_view kResumeCancelled = "任务已取消";

Result<Json> resume_runtime_task(AppState& state, const Json& payload);

// Marks a running resume of the task cancelled: it stops before its next
// model call and records nothing. No resume: nothing happens.
void request_task_resume_cancel(const AppState& state, const std::string& task_id);

// The Markdown document of a resumed task (`result` is the repair pass, else
// the first orchestration, else none).
std::string compose_resume_markdown(const std::string& task_id, const std::string& goal, const Json& route_json,
                                    const std::optional<Json>& result);

// The folder below the workspace root for the route's intent.
std::string resume_artifact_folder(const std::string& intent);

}  // namespace zarvo
