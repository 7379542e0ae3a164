// Retry, manual run, archive and cancellation of job executions.
#include "scheduler/job_operations.h"

#include <utility>

#include "app_state/job_execution_index.h"
#include "app_state/store_lists.h"
#include "helpers/time_ids.h"
#include "records/torvane_records.h"
#include "scheduler/job_queue.h"

namespace zarvo {

namespace {

constexpr const char* kExecutionUnknown = "任务执行实例不存在";
constexpr const char* kAlreadyActive = "任务已有执行实例";

std::optional<std::string> resolve_definition_id(const AppStore& store, const std::string& task_id) {
  for (const auto& e : store_list<TorvaneJobExecutionRecord>(store))
    if (e.id == task_id || e.definition_id == task_id) return e.definition_id;
  for (const auto& d : store_list<TorvaneJobDefinitionRecord>(store))
    if (d.id == task_id || d.source_task_id == task_id) return d.id;
  return std::nullopt;
}

// The definition's latest execution (greatest `updatedAt`, the later of equals).
void cancel_latest_execution(AppStore& store, const char* source_kind, const std::string& task_id,
                             const std::string& reason, int64_t now_ms) {
  const TorvaneJobDefinitionRecord* definition = nullptr;
  for (const auto& d : store_list<TorvaneJobDefinitionRecord>(store))
    if (d.source_kind == source_kind && d.source_task_id == task_id) {
      definition = &d;
      break;
    }
  if (!definition) return;
  auto& executions = store_list<TorvaneJobExecutionRecord>(store);
  const TorvaneJobExecutionRecord* latest = nullptr;
  for (const auto& e : executions)
    if (e.definition_id == definition->id && (!latest || e.updated_at >= latest->updated_at)) latest = &e;
  if (latest) (void)cancel_job_execution(executions, latest->id, reason, now_ms);
}

}  // namespace

std::string background_status_of_execution(const std::string& status) {
  if (status == "failed" || status == "dead_lettered") return "failed";
  if (status == "succeeded" || status == "completed") return "completed";
  if (status == "cancelled") return "cancelled";
  return "running";
}

Result<RetriedJob> retry_job_execution(AppStore& store, const std::string& task_id, int64_t now_ms) {
  std::optional<std::string> definition_id = resolve_definition_id(store, task_id);
  if (!definition_id) return Error{kExecutionUnknown};
  if (has_active_job_execution(std::as_const(store), *definition_id)) return Error{kAlreadyActive};
  TorvaneJobDefinitionRecord* definition = find_job_definition(store, *definition_id);
  if (!definition) return Error{kDefinitionMissing};
  std::string now = std::to_string(now_ms);
  Json snapshot = execution_input_snapshot(*definition, "retry", Json{{"retryOf", task_id}});
  std::string id = append_job_execution(store, new_job_execution(*definition, now, now, "retry", std::move(snapshot)));
  definition = find_job_definition(store, *definition_id);
  definition->last_enqueued_at = now;
  definition->updated_at = now;
  return RetriedJob{id, definition->id};
}

Result<RetriedJob> retry_job_execution(AppStore& store, const std::string& task_id) {
  return retry_job_execution(store, task_id, now_millis());
}

Result<std::string> enqueue_manual_job_run(AppStore& store, const std::string& definition_id,
                                           const std::string& trigger, int64_t now_ms) {
  std::string now = std::to_string(now_ms);
  TorvaneJobDefinitionRecord* definition = find_job_definition(store, definition_id);
  if (!definition) return Error{kDefinitionMissing};
  const auto& executions = store_list<TorvaneJobExecutionRecord>(std::as_const(store));
  if (has_active_job_execution(std::as_const(store), definition_id)) return Error{kAlreadyActive};
  for (size_t at : job_execution_positions_of(std::as_const(store), definition_id)) {
    const TorvaneJobExecutionRecord& e = executions[at];
    if (!e.archived_at && e.scheduled_for_at == now) return e.id;
  }
  Json snapshot = execution_input_snapshot(*definition, trigger, Json{{"scheduledForAt", now}});
  std::string id = append_job_execution(store, new_job_execution(*definition, now, now, trigger, std::move(snapshot)));
  definition->last_enqueued_at = now;
  definition->updated_at = now;
  return id;
}

Result<std::string> archive_job_execution(AppStore& store, const std::string& task_id, int64_t now_ms) {
  const auto& executions = store_list<TorvaneJobExecutionRecord>(std::as_const(store));
  for (size_t i = 0; i < executions.size(); ++i) {
    const TorvaneJobExecutionRecord& e = executions[i];
    bool by_source = false;
    if (e.input_snapshot.is_object()) {
      auto it = e.input_snapshot.find("sourceTaskId");
      by_source = it != e.input_snapshot.end() && it->is_string() && it->get_ref<const std::string&>() == task_id;
    }
    if (e.id != task_id && e.definition_id != task_id && !by_source) continue;
    if (e.status == "queued" || e.status == "leased" || e.status == "running" || e.status == "retrying")
      return Error{"运行中的执行实例不能归档"};
    std::string now = std::to_string(now_ms);
    TorvaneJobExecutionRecord& archived = store_element_to_change<TorvaneJobExecutionRecord>(store, i);
    archived.archived_at = now;
    archived.updated_at = now;
    return archived.id;
  }
  return Error{kExecutionUnknown};
}

Result<std::string> archive_job_execution(AppStore& store, const std::string& task_id) {
  return archive_job_execution(store, task_id, now_millis());
}

std::optional<CancelledJob> cancel_job_definition(AppStore& store, const std::string& task_id,
                                                  const std::string& reason, int64_t now_ms) {
  std::string now = std::to_string(now_ms);
  TorvaneStateRecord& torvane = store_torvane_state(store);
  for (auto& t : torvane.scheduled_tasks) {
    if (t.id != task_id) continue;
    t.enabled = false;
    t.last_error = reason;
    t.updated_at = now;
    std::string id = t.id;
    cancel_latest_execution(store, "scheduled", task_id, reason, now_ms);
    return CancelledJob{id, "scheduled-task"};
  }
  for (auto& t : torvane.long_cycle_tasks) {
    if (t.id != task_id) continue;
    t.enabled = false;
    t.status = "cancelled";
    t.last_error = reason;
    t.updated_at = now;
    std::string id = t.id;
    cancel_latest_execution(store, "long_cycle", task_id, reason, now_ms);
    return CancelledJob{id, "long-cycle"};
  }
  auto& executions = store_list<TorvaneJobExecutionRecord>(store);
  for (const auto& e : executions) {
    if (e.id != task_id && e.definition_id != task_id) continue;
    std::string id = e.id;
    (void)cancel_job_execution(executions, id, reason, now_ms);
    return CancelledJob{id, "job-execution"};
  }
  return std::nullopt;
}

std::optional<CancelledJob> cancel_job_definition(AppStore& store, const std::string& task_id,
                                                  const std::string& reason) {
  return cancel_job_definition(store, task_id, reason, now_millis());
}

Status cancel_job_execution(std::vector<TorvaneJobExecutionRecord>& executions, const std::string& execution_id,
                            const std::string& reason, int64_t now_ms) {
  std::string now = std::to_string(now_ms);
  TorvaneJobExecutionRecord* e = nullptr;
  for (auto& candidate : executions)
    if (candidate.id == execution_id) {
      e = &candidate;
      break;
    }
  if (!e) return Error{kExecutionMissing};
  if (e->status == "failed" || e->status == "dead_lettered" || e->status == "succeeded" || e->status == "completed" ||
      e->status == "cancelled")
    return {};
  ZARVO_TRY_STATUS(transition_job_execution(*e, "cancelled", now));
  e->cancel_requested_at = now;
  e->cancel_reason = reason;
  e->last_error = reason;
  append_system_checkpoint(*e, now, reason);
  return {};
}

}  // namespace zarvo
