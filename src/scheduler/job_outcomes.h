// How a job execution ends and what its end does to its definition and its
// source task: completion, failure with its retry or dead letter, the failure
// cooldown, the expiry of lost heartbeats, the re-queue of retries whose wait
// is over, and the trimming of old finished executions. Like the queue, these
// work on a store the caller holds and saves.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "core/result.h"
#include "json/json_write.h"
#include "scheduler/job_queue.h"

namespace zarvo {

struct AppStore;

inline constexpr int64_t kRetryAttemptLimit = 3;
inline constexpr size_t kCooldownThreshold = 3;
inline constexpr const char* kHeartbeatExpired = "Execution heartbeat expired";
// Finished executions kept per definition; older ones are dropped.
inline constexpr size_t kFinishedExecutionsKept = 200;

// The wait before the next attempt after a failure at this attempt count.
int64_t retry_wait_ms(int64_t attempt_count);

// Records the run's result; "执行实例不存在" for an unknown id, else the
// transition's refusal (a cancelled execution keeps "cancelled").
Status complete_job_execution(AppStore& store, const LeasedJobExecution& lease, const Json& result, int64_t now_ms);

// Records the failure, then schedules a retry or moves it to the dead letter.
Status fail_job_execution(AppStore& store, const LeasedJobExecution& lease, const std::string& error, int64_t now_ms);

void dead_letter_job_execution(TorvaneJobExecutionRecord& execution, const std::optional<std::string>& error,
                               const std::string& now);

// Switches the definition and its source task off after three failed or
// dead-lettered executions in a row.
void apply_failure_cooldown(AppStore& store, const std::string& definition_id,
                            const std::optional<std::string>& source_kind,
                            const std::optional<std::string>& source_task_id, const std::string& reason,
                            const std::string& now);

// Which leased and running executions count as lost.
enum class LostLeases {
  // Those whose heartbeat is older than their timeout and whose run is not
  // in flight here.
  ByHeartbeat,
  // Every one: a new process's start-up, whose runs are all gone.
  All,
};

// Expires lost executions: a retry below the third attempt, the dead letter
// from it on, then the failure cooldown. Answers whether anything changed.
bool expire_job_heartbeats(AppStore& store, int64_t now_ms, const RunsInFlight& in_flight,
                           LostLeases lost = LostLeases::ByHeartbeat);

// Puts retrying executions whose wait is over back into the queue. Answers
// whether any was.
bool requeue_due_retries(AppStore& store, int64_t now_ms);

// Keeps each definition's newest 200 finished executions (by list order);
// unfinished ones all stay. Answers whether any was dropped.
bool trim_finished_executions(AppStore& store);
// The same for these definitions alone (those whose runs ended since the
// last trim: no other can have gone over), found through the executions'
// positions by definition.
bool trim_finished_executions_of(AppStore& store, const std::set<std::string>& definition_ids);

}  // namespace zarvo
