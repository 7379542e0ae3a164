// The agent turn that runs one job execution. The torvane runner, which sits
// above the scheduler, installs it at start-up; until one is installed every
// run fails with "torvane automation not available" and is retried and
// dead-lettered like any failed run.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/local_program_work.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// What a run hands to the automation: the run prompt, the automation kind
// ("scheduled-task", "long-cycle-task" or "scheduler-execution"), the source
// task it stands for and the definition's title.
struct JobAutomationRequest {
  std::string prompt;
  std::string automation_kind;
  std::optional<std::string> source_kind;
  std::optional<std::string> source_task_id;
  std::string title;
  // The execution the turn runs for; what the run writes names it, so a
  // start after a kill knows the run finished.
  std::string execution_id;
  // Who the work belongs to: the stored mark of a task a program on this
  // computer drafted, else the person. No default: every run names it.
  WorkOrigin origin;
};

// Runs one agent turn and blocks until it has ended; answers the turn's result
// object (its `response`, `artifacts` and `sessionId` are read) or an error.
using JobAutomation = std::function<Result<Json>(AppState& state, const JobAutomationRequest& request)>;

inline constexpr const char* kJobAutomationNotAvailable = "torvane automation not available";

// Replaces the process-wide automation (an empty one removes it).
void install_job_automation(JobAutomation automation);

// Runs the installed automation; "torvane automation not available" when none is.
Result<Json> run_job_automation(AppState& state, const JobAutomationRequest& request);

}  // namespace zarvo
