// The core of a job execution's life: the status rule every change but the
// lease and the dead letter passes, its journal, the creation of a queued
// execution, the claim that leases the next one and its start. Every
// operation works on a store the caller holds and saves; none locks, saves or
// emits. Times are handed in (Unix milliseconds, or their decimal text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app_state/scheduler_runtime_record.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/job_execution_record.h"
#include "records/torvane_records.h"

namespace zarvo {

struct AppStore;

inline constexpr const char* kLeaseWorkerId = "torvane-runner";
inline constexpr const char* kLeaseWorkerMode = "main-process";
inline constexpr int64_t kHeartbeatTimeoutMs = 30000;
inline constexpr const char* kDefinitionMissing = "任务定义不存在";
inline constexpr const char* kExecutionMissing = "执行实例不存在";

// What a claim hands to the run of one execution and back to its ending.
struct LeasedJobExecution {
  std::string execution_id;
  std::string definition_id;
  std::string kind;
  std::string title;
  std::string prompt;
  std::string automation_kind;
  std::optional<std::string> source_kind;
  std::optional<std::string> source_task_id;
  // A program on this computer drafted the task: the run is that work.
  bool started_by_local_program = false;
};

// Allowed when the status stays or the table permits the move; sets
// `updatedAt`, and `completedAt` for "succeeded" and "cancelled". Refused:
// "invalid execution transition: <from> -> <to>", nothing changed.
Status transition_job_execution(TorvaneJobExecutionRecord& execution, const std::string& status,
                                const std::string& now);

void append_system_checkpoint(TorvaneJobExecutionRecord& execution, const std::string& at, const std::string& text);
void append_execution_checkpoint(TorvaneJobExecutionRecord& execution, const std::string& at, const std::string& source,
                                 const std::string& text);

// A queued execution of the definition for the slot (else its `nextDueAt`,
// else now); the store is not touched.
TorvaneJobExecutionRecord new_job_execution(const TorvaneJobDefinitionRecord& definition, const std::string& now,
                                            const std::optional<std::string>& slot,
                                            const std::optional<std::string>& trigger, Json input_snapshot);

// Appends the execution and answers its id: a taken id gets "-<n>" (the list's
// length plus one, raised further while that is taken as well).
std::string append_job_execution(AppStore& store, TorvaneJobExecutionRecord execution);

// Any execution of the definition queued, leased, running or retrying.
bool has_active_job_execution(const std::vector<TorvaneJobExecutionRecord>& executions,
                              const std::string& definition_id);
// The same over the store's executions, looking only at that definition's.
bool has_active_job_execution(const AppStore& store, const std::string& definition_id);

// The agent's instruction for one run of the definition.
std::string job_definition_prompt(const TorvaneJobDefinitionRecord& definition);

// "scheduled-task", "long-cycle-task" or "scheduler-execution".
std::string automation_kind_of(const std::optional<std::string>& source_kind);

// The snapshot of what an execution was queued with; `extra` members added.
Json execution_input_snapshot(const TorvaneJobDefinitionRecord& definition, const std::string& trigger,
                              const Json& extra);

// Leases the next due queued execution (or the named queued, retrying or
// cancelled one) and answers it with its definition; none when nothing may
// run. A queued execution whose definition is gone is dead-lettered with
// "任务定义不存在" on the way (a named one fails with that text).
Result<std::optional<LeasedJobExecution>> claim_job_execution(AppStore& store, int64_t now_ms,
                                                              const std::optional<std::string>& execution_id,
                                                              const RunsInFlight& in_flight);

void lease_job_execution(TorvaneJobExecutionRecord& execution, const std::string& worker_id,
                         const std::string& worker_mode, int64_t heartbeat_timeout_ms, const std::string& now);

// "leased" to "running": "执行实例不存在" for an unknown id, else the rule's refusal.
Status start_job_execution(AppStore& store, const std::string& execution_id, const std::string& now);

// The first execution with this id (null when none).
TorvaneJobExecutionRecord* find_job_execution(AppStore& store, const std::string& execution_id);
// The first definition with this id (null when none), found through the
// positions kept beside the list, for a change of anything but its id and
// source.
TorvaneJobDefinitionRecord* find_job_definition(AppStore& store, const std::string& definition_id);
// The same, only to read: nothing is told to the store writer.
const TorvaneJobDefinitionRecord* find_job_definition(const AppStore& store, const std::string& definition_id);

// Finished executions: succeeded (or a stored "completed"), cancelled, dead-lettered.
bool is_finished_execution_status(const std::string& status);

}  // namespace zarvo
