// The installed job automation, behind a lock of its own.
#include "scheduler/job_automation.h"

#include <mutex>
#include <utility>


namespace zarvo {

namespace {

std::mutex& automation_mutex() {
  static std::mutex m;
  return m;
}

JobAutomation& automation_slot() {
  // Never destroyed: a run finishing at exit may still ask for it.
  static auto* slot = new JobAutomation();
  return *slot;
}

}  // namespace

void install_job_automation(JobAutomation automation) {
  std::lock_guard lock(automation_mutex());
  automation_slot() = std::move(automation);
}

Result<Json> run_job_automation(AppState& state, const JobAutomationRequest& request) {
  JobAutomation automation;
  {
    std::lock_guard lock(automation_mutex());
    automation = automation_slot();
  }
  if (!automation) return Error{kJobAutomationNotAvailable};
  return automation(state, request);
}

}  // namespace zarvo
