// One execution's run: store steps around the agent turn, and its events.
#include "scheduler/job_runs.h"

#include "app_state/job_definition_index.h"
#include "app_state/job_execution_index.h"
#include "app_state/store_access.h"
#include "core/task_boundary.h"
#include "events/runtime_events.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "scheduler/execution_outcomes.h"
#include "scheduler/job_definitions.h"
#include "scheduler/job_automation.h"
#include "scheduler/job_heartbeat.h"
#include "scheduler/job_outcomes.h"
#include "scheduler/job_queue.h"
#include "scheduler/runner_status_event.h"
#include "scheduler/scheduler_loops.h"

namespace zarvo {

namespace {

// How long a finished run waits for its outcome to reach the disk before it
// leaves its outcome file to the next start.
constexpr std::chrono::minutes kOutcomeKeptAtMost{2};

// Holds the run's execution and definition in the runs in flight here until
// the run has recorded its outcome.
class InFlightMark {
 public:
  InFlightMark(AppState& state, LeasedJobExecution lease) : state_(state), lease_(std::move(lease)) {}
  ~InFlightMark() {
    (void)state_.scheduler.in_flight.with([&](RunsInFlight& runs) {
      runs.execution_ids.erase(lease_.execution_id);
      runs.definition_ids.erase(lease_.definition_id);
    });
  }
  InFlightMark(const InFlightMark&) = delete;
  InFlightMark& operator=(const InFlightMark&) = delete;

 private:
  AppState& state_;
  LeasedJobExecution lease_;
};

Json run_payload(const LeasedJobExecution& lease) {
  return Json{{"executionId", lease.execution_id},
              {"definitionId", lease.definition_id},
              {"title", lease.title},
              {"kind", lease.kind}};
}

// Leases under the store lock and, in the same section, marks the run in flight.
Result<std::optional<LeasedJobExecution>> lease_execution(AppState& state,
                                                          const std::optional<std::string>& execution_id) {
  std::lock_guard told(queued_runs_told_lock());
  int64_t now = now_millis();
  auto leased = change_store(state, [&](AppStore& store) -> StoreChange<Result<std::optional<LeasedJobExecution>>> {
    auto marked = state.scheduler.in_flight.with([&](RunsInFlight& runs) {
      auto claim = claim_job_execution(store, now, execution_id, runs);
      if (claim.ok() && claim->has_value()) {
        runs.execution_ids.insert((*claim)->execution_id);
        runs.definition_ids.insert((*claim)->definition_id);
      }
      return claim;
    });
    if (!marked.ok()) return {Error{marked.error()}, false};
    bool changed = marked->ok() && marked->value().has_value();
    return {std::move(*marked), changed};
  });
  if (!leased.ok()) return Error{leased.error()};
  return std::move(*leased);
}

// The step of a run's outcome: it changes the run's task and definition
// alone, and brings that definition in step with the task at once, so no
// later sync walks every definition for it.
Status outcome_step(AppState& state, const LeasedJobExecution& lease, const std::function<Status(AppStore&)>& step) {
  auto done = change_store(state, [&](AppStore& store) -> StoreChange<Status> {
    const bool in_step = job_definitions_synced_one_per_task(store);
    Status status = step(store);
    if (!status.ok()) return {std::move(status), false};
    if (lease.source_kind && lease.source_task_id)
      sync_job_definition_of_task(store, in_step, *lease.source_kind, *lease.source_task_id);
    return {std::move(status), true};
  });
  if (!done.ok()) return Error{done.error()};
  return std::move(*done);
}

Status store_step(AppState& state, const std::function<Status(AppStore&)>& step) {
  auto done = change_store(state, [&](AppStore& store) -> StoreChange<Status> {
    Status status = step(store);
    bool changed = status.ok();
    return {std::move(status), changed};
  });
  if (!done.ok()) return Error{done.error()};
  return std::move(*done);
}

}  // namespace

std::mutex& queued_runs_told_lock() {
  // Never destroyed: a pass may still run while the process exits.
  static auto* lock = new std::mutex;
  return *lock;
}

Result<std::optional<Json>> run_job_execution(AppState& state, const std::optional<std::string>& execution_id) {
  ZARVO_TRY_ASSIGN(std::optional<LeasedJobExecution> leased, lease_execution(state, execution_id));
  if (!leased) return std::optional<Json>();
  const LeasedJobExecution lease = *leased;
  InFlightMark mark(state, lease);
  ZARVO_TRY_STATUS(store_step(state, [&](AppStore& store) {
    return start_job_execution(store, lease.execution_id, now_millis_text());
  }));
  emit_runtime_checkpoint(state, lease.execution_id, std::nullopt, "task.start", "Scheduled task execution started",
                          run_payload(lease));
  send_torvane_runner_status_soon(state);

  ExecutionHeartbeatHandle heartbeat = start_execution_heartbeat(state, lease.execution_id);
  Result<Json> answer = run_guarded([&] {
    return run_job_automation(state, JobAutomationRequest{lease.prompt, lease.automation_kind, lease.source_kind,
                                                          lease.source_task_id, lease.title, lease.execution_id,
                                                          WorkOrigin::of(lease.started_by_local_program)});
  });
  stop_execution_heartbeat(heartbeat);

  std::string task_id = lease.source_task_id.value_or(lease.execution_id);
  std::string task_kind = lease.source_kind.value_or(lease.kind);
  auto noted =
      state.scheduler.finished_definitions.with([&](std::set<std::string>& ids) { ids.insert(lease.definition_id); });
  if (!noted.ok()) state.scheduler.trim_due.store(true);
  if (!answer.ok()) {
    const std::string error = answer.error();
    ZARVO_TRY_STATUS(outcome_step(state, lease, [&](AppStore& store) {
      return fail_job_execution(store, lease, error, now_millis());
    }));
    auto status = with_store(state, [&](const AppStore& store) -> std::optional<std::string> {
      auto at = job_execution_position(store, lease.execution_id);
      if (!at) return std::nullopt;
      return store_list<TorvaneJobExecutionRecord>(store)[*at].status;
    });
    if (!status.ok()) return Error{status.error()};
    if (*status == "failed" || *status == "dead_lettered")
      emit_torvane_task_event("task_failed", task_id, lease.title, task_kind, std::string("failed"), error,
                              std::nullopt, lease.execution_id, 0);
    Json payload = run_payload(lease);
    payload["status"] = "failed";
    payload["error"] = error;
    emit_runtime_checkpoint(state, lease.execution_id, std::nullopt, "task.finish", "Scheduled task execution failed",
                            payload);
    send_torvane_runner_status_soon(state);
    wake_scheduler(state);
    return Error{error};
  }
  const Json& result = *answer;
  // The run's files are written: its result is too, at once, so a kill
  // before the store holds "succeeded" does not run it again at the next
  // start. The file goes once the store holding the outcome is written.
  const bool outcome_kept = write_execution_outcome(state.store_path, lease.execution_id, result).ok();
  ZARVO_TRY_STATUS(outcome_step(state, lease, [&](AppStore& store) {
    return complete_job_execution(store, lease, result, now_millis());
  }));
  if (outcome_kept && wait_for_store_saved(state, kOutcomeKeptAtMost).ok())
    remove_execution_outcome(state.store_path, lease.execution_id);
  uint64_t artifact_count = 0;
  std::optional<std::string> summary;
  std::optional<std::string> session_id;
  if (result.is_object()) {
    if (auto it = result.find("artifacts"); it != result.end() && it->is_array()) artifact_count = it->size();
    if (auto it = result.find("response"); it != result.end() && it->is_string())
      summary = std::string(text_char_prefix(it->get_ref<const std::string&>(), 120));
    if (auto it = result.find("sessionId"); it != result.end() && it->is_string()) session_id = it->get<std::string>();
  }
  emit_torvane_task_event("task_completed", task_id, lease.title, task_kind, std::string("success"), summary,
                          session_id, lease.execution_id, artifact_count);
  Json payload = run_payload(lease);
  payload["status"] = "succeeded";
  emit_runtime_checkpoint(state, lease.execution_id, std::nullopt, "task.finish", "Scheduled task execution finished",
                          payload);
  send_torvane_runner_status_soon(state);
  wake_scheduler(state);
  return std::optional<Json>(Json{{"success", true},
                                  {"executionId", lease.execution_id},
                                  {"definitionId", lease.definition_id},
                                  {"status", "succeeded"},
                                  {"result", result},
                                  {"backgroundStatus", "completed"},
                                  {"title", lease.title},
                                  {"kind", lease.kind}});
}

}  // namespace zarvo
