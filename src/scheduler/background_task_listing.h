// The scheduler's view of everything that runs in the background (job
// executions, runtime tasks, media follow-ups) and its job operations. The
// scheduler is not built yet: the list is empty, retry and archive answer
// "scheduler not available", and a cancel finds no job.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppStore;

// The background-task entries; with `detailed`, with their turns and details.
std::vector<Json> list_background_tasks(const AppStore& store, bool detailed);

struct RetriedJob {
  std::string execution_id;
  std::string definition_id;
};
Result<RetriedJob> retry_job_execution(AppStore& store, const std::string& task_id);

struct CancelledJob {
  std::string id;
  std::string kind;
};
// None when the id names no job of the scheduler.
std::optional<CancelledJob> cancel_job_definition(AppStore& store, const std::string& task_id,
                                                  const std::string& reason);

// The archived execution's id.
Result<std::string> archive_job_execution(AppStore& store, const std::string& task_id);

}  // namespace zarvo
