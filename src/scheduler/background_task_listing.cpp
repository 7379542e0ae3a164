// The scheduler's answers while it is not built.
#include "scheduler/background_task_listing.h"

namespace zarvo {

namespace {

constexpr const char* kSchedulerNotAvailable = "scheduler not available";

}  // namespace

std::vector<Json> list_background_tasks(const AppStore&, bool) { return {}; }

Result<RetriedJob> retry_job_execution(AppStore&, const std::string&) { return Error{kSchedulerNotAvailable}; }

std::optional<CancelledJob> cancel_job_definition(AppStore&, const std::string&, const std::string&) {
  return std::nullopt;
}

Result<std::string> archive_job_execution(AppStore&, const std::string&) { return Error{kSchedulerNotAvailable}; }

}  // namespace zarvo
