// What a person or another part of the application asks of the scheduler's
// executions: a retry, a manual run, archiving, cancelling a task or an
// execution, and the status word the background list shows. Each works on a
// store the caller holds and saves, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "records/job_execution_record.h"

namespace zarvo {

struct AppStore;

struct RetriedJob {
  std::string execution_id;
  std::string definition_id;
};
// A new execution of the definition the identifier names (an execution's id
// or definition id, a definition's id or source task id).
Result<RetriedJob> retry_job_execution(AppStore& store, const std::string& task_id, int64_t now_ms);
Result<RetriedJob> retry_job_execution(AppStore& store, const std::string& task_id);

// A queued execution of the definition now ("manual-scheduled-now" or
// "manual-long-cycle-now"); the definition's `enabled` is not asked.
Result<std::string> enqueue_manual_job_run(AppStore& store, const std::string& definition_id,
                                           const std::string& trigger, int64_t now_ms);

// The archived execution's id.
Result<std::string> archive_job_execution(AppStore& store, const std::string& task_id, int64_t now_ms);
Result<std::string> archive_job_execution(AppStore& store, const std::string& task_id);

struct CancelledJob {
  std::string id;
  std::string kind;
};
// Switches the named task off and cancels its latest execution, or cancels the
// named execution; none when the id names nothing of the scheduler.
std::optional<CancelledJob> cancel_job_definition(AppStore& store, const std::string& task_id,
                                                  const std::string& reason, int64_t now_ms);
std::optional<CancelledJob> cancel_job_definition(AppStore& store, const std::string& task_id,
                                                  const std::string& reason);

Status cancel_job_execution(std::vector<TorvaneJobExecutionRecord>& executions, const std::string& execution_id,
                            const std::string& reason, int64_t now_ms);

// "failed", "completed", "cancelled" or "running".
std::string background_status_of_execution(const std::string& status);

}  // namespace zarvo
