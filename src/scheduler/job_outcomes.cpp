// Completion, failure, retry, dead letter, cooldown, expiry and trimming.
#include "scheduler/job_outcomes.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "app_state/job_execution_index.h"
#include "app_state/scheduled_task_index.h"
#include "app_state/store_lists.h"
#include "helpers/error_text.h"
#include "helpers/text_basics.h"
#include "scheduler/job_definitions.h"

namespace zarvo {

namespace {

TorvaneScheduledTaskRecord* find_scheduled_task(AppStore& store, const std::optional<std::string>& source_kind,
                                                const std::optional<std::string>& task_id) {
  if (source_kind != "scheduled" || !task_id) return nullptr;
  // Only the task found is taken to change (the store writer turns it alone
  // into text).
  auto found = scheduled_task_position(std::as_const(store), *task_id);
  return found ? &store_scheduled_task_to_change(store, found->at) : nullptr;
}

TorvaneLongCycleTaskRecord* find_long_cycle_task(AppStore& store, const std::optional<std::string>& source_kind,
                                                 const std::optional<std::string>& task_id) {
  if (source_kind != "long_cycle" || !task_id) return nullptr;
  for (auto& t : store_torvane_state(store).long_cycle_tasks)
    if (t.id == *task_id) return &t;
  return nullptr;
}

void schedule_retry(TorvaneJobExecutionRecord& e, int64_t not_before_ms, const char* bucket, const char* text,
                    const std::string& now) {
  e.completed_at.reset();
  e.retry_not_before_at = std::to_string(not_before_ms);
  e.retry_bucket = bucket;
  append_system_checkpoint(e, now, text);
}

// Finished executions trimmed at once up to this many are erased one by one.
constexpr size_t kFewErased = 16;

// Erases the executions at these positions (ascending).
bool erase_trimmed_executions(AppStore& store, const std::vector<size_t>& dropped) {
  // A few are erased one by one, so the store writer is told where; many at
  // once in one pass over the list.
  if (dropped.size() <= kFewErased) {
    for (auto it = dropped.rbegin(); it != dropped.rend(); ++it)
      erase_from_store_list<TorvaneJobExecutionRecord>(store, *it);
    return true;
  }
  auto& list = store_list<TorvaneJobExecutionRecord>(store);
  size_t kept = 0;
  size_t next = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (next < dropped.size() && dropped[next] == i) {
      ++next;
      continue;
    }
    if (kept != i) list[kept] = std::move(list[i]);
    ++kept;
  }
  list.resize(kept);
  return true;
}

}  // namespace

int64_t retry_wait_ms(int64_t attempt_count) { return attempt_count < 2 ? 5000 : 15000; }

void dead_letter_job_execution(TorvaneJobExecutionRecord& execution, const std::optional<std::string>& error,
                               const std::string& now) {
  execution.status = "dead_lettered";
  execution.completed_at = now;
  execution.dead_lettered_at = now;
  if (error) execution.last_error = error;
  execution.updated_at = now;
}

Status complete_job_execution(AppStore& store, const LeasedJobExecution& lease, const Json& result, int64_t now_ms) {
  std::string now = std::to_string(now_ms);
  TorvaneJobExecutionRecord* e = find_job_execution(store, lease.execution_id);
  if (!e) return Error{kExecutionMissing};
  e->last_heartbeat_at = now;
  auto member = [&](const char* key) -> const Json* {
    if (!result.is_object()) return nullptr;
    auto it = result.find(key);
    return it == result.end() ? nullptr : &*it;
  };
  const Json* artifacts = member("artifacts");
  e->artifacts = artifacts && artifacts->is_array() ? artifacts->get<std::vector<Json>>() : std::vector<Json>{};
  const Json* session = member("sessionId");
  if (session && session->is_string()) e->session_id = session->get<std::string>();
  else e->session_id.reset();
  const Json* response = member("response");
  if (response && response->is_string())
    e->output_summary = std::string(text_char_prefix(response->get_ref<const std::string&>(), 280));
  else e->output_summary.reset();
  if (e->status == "cancelled") {
    append_system_checkpoint(*e, now, "Execution finished after cancellation request");
    return {};
  }
  ZARVO_TRY_STATUS(transition_job_execution(*e, "succeeded", now));
  append_execution_checkpoint(*e, now, "response", e->output_summary.value_or("Execution completed"));
  e->retry_bucket = "succeeded";
  if (TorvaneJobDefinitionRecord* d = find_job_definition(store, lease.definition_id)) {
    clear_cooldown_marker(*d);
    d->updated_at = now;
  }
  if (auto* t = find_scheduled_task(store, lease.source_kind, lease.source_task_id)) {
    t->last_run_at = now;
    t->last_result = "success";
    t->last_error.reset();
    t->updated_at = now;
    if (t->mode == "once") {
      t->enabled = false;
      t->next_run_at.reset();
    }
  }
  if (auto* t = find_long_cycle_task(store, lease.source_kind, lease.source_task_id)) {
    t->completed_rounds += 1;
    t->last_run_at = now;
    t->last_result = "success";
    t->last_error.reset();
    t->updated_at = now;
    if (t->completed_rounds < t->total_rounds) {
      t->status = "running";
    } else {
      t->enabled = false;
      t->next_run_at.reset();
      t->status = "completed";
    }
  }
  return {};
}

Status fail_job_execution(AppStore& store, const LeasedJobExecution& lease, const std::string& error, int64_t now_ms) {
  std::string now = std::to_string(now_ms);
  TorvaneJobExecutionRecord* e = find_job_execution(store, lease.execution_id);
  if (!e) return Error{kExecutionMissing};
  e->last_heartbeat_at = now;
  e->last_error = error;
  (void)transition_job_execution(*e, "failed", now);
  append_system_checkpoint(*e, now, error);
  if (e->attempt_count < kRetryAttemptLimit) {
    ZARVO_TRY_STATUS(transition_job_execution(*e, "retrying", now));
    schedule_retry(*e, now_ms + retry_wait_ms(e->attempt_count), "retry-scheduled", "Retry scheduled", now);
  } else {
    dead_letter_job_execution(*e, error, now);
    e->retry_bucket = "dead-letter";
    append_system_checkpoint(*e, now, "Execution moved to dead-letter");
  }
  if (auto* t = find_scheduled_task(store, lease.source_kind, lease.source_task_id)) {
    t->last_error = error;
    t->last_result = "failed";
    t->updated_at = now;
  }
  if (auto* t = find_long_cycle_task(store, lease.source_kind, lease.source_task_id)) {
    t->last_error = error;
    t->last_result = "failed";
    t->status = "failed";
    t->updated_at = now;
  }
  apply_failure_cooldown(store, lease.definition_id, lease.source_kind, lease.source_task_id, error, now);
  return {};
}

void apply_failure_cooldown(AppStore& store, const std::string& definition_id,
                            const std::optional<std::string>& source_kind,
                            const std::optional<std::string>& source_task_id, const std::string& reason,
                            const std::string& now) {
  std::vector<const TorvaneJobExecutionRecord*> own;
  // The definition's executions alone, by the index, in list order.
  const std::vector<size_t> positions = job_execution_positions_of(std::as_const(store), definition_id);
  const auto& executions = store_list<TorvaneJobExecutionRecord>(std::as_const(store));
  for (size_t at : positions)
    if (!executions[at].archived_at) own.push_back(&executions[at]);
  std::stable_sort(own.begin(), own.end(), [](auto* a, auto* b) { return a->updated_at > b->updated_at; });
  size_t failures = 0;
  for (const auto* e : own) {
    if (e->status == "failed" || e->status == "dead_lettered") {
      ++failures;
    } else if (e->status == "succeeded" || e->status == "completed" || e->status == "cancelled") {
      break;
    }
  }
  if (failures < kCooldownThreshold) return;
  if (TorvaneJobDefinitionRecord* d = find_job_definition(store, definition_id)) {
    d->enabled = false;
    d->updated_at = now;
    if (d->payload.is_object())
      d->payload["cooldown"] = Json{{"state", "active"},
                                    {"activatedAt", now},
                                    {"consecutiveFailures", static_cast<uint64_t>(failures)},
                                    {"reason", reason}};
  }
  if (auto* t = find_long_cycle_task(store, source_kind, source_task_id)) {
    t->enabled = false;
    t->status = "paused";
    t->last_error = reason;
    t->updated_at = now;
  }
  if (auto* t = find_scheduled_task(store, source_kind, source_task_id)) {
    t->enabled = false;
    t->last_error = reason;
    t->updated_at = now;
  }
}

bool expire_job_heartbeats(AppStore& store, int64_t now_ms, const RunsInFlight& in_flight, LostLeases lost) {
  std::string now = std::to_string(now_ms);
  std::vector<std::string> noted;
  const auto& executions = store_list<TorvaneJobExecutionRecord>(std::as_const(store));
  for (size_t i = 0; i < executions.size(); ++i) {
    const TorvaneJobExecutionRecord& seen = executions[i];
    if (seen.status != "leased" && seen.status != "running") continue;
    if (in_flight.execution_ids.count(seen.id)) continue;
    if (lost == LostLeases::ByHeartbeat) {
      auto last = parse_optional_i64(seen.last_heartbeat_at);
      if (!last) last = parse_optional_i64(seen.updated_at);
      int64_t elapsed = last ? now_ms - *last : 0;
      if (elapsed <= seen.heartbeat_timeout_ms.value_or(kHeartbeatTimeoutMs)) continue;
    }
    TorvaneJobExecutionRecord& e = store_element_to_change<TorvaneJobExecutionRecord>(store, i);
    e.last_error = kHeartbeatExpired;
    noted.push_back(e.definition_id);
    if (e.attempt_count < kRetryAttemptLimit) {
      // A lost lease that never started goes straight to its retry: it has no
      // run to fail, and left leased it would block its definition for good.
      if (e.status == "running") {
        (void)transition_job_execution(e, "failed", now);
        (void)transition_job_execution(e, "retrying", now);
      } else {
        e.status = "retrying";
        e.updated_at = now;
      }
      schedule_retry(e, now_ms + retry_wait_ms(e.attempt_count), "heartbeat-timeout",
                     "Heartbeat timeout; retry scheduled", now);
    } else {
      dead_letter_job_execution(e, std::string(kHeartbeatExpired), now);
      append_system_checkpoint(e, now, kHeartbeatExpired);
    }
  }
  for (const auto& id : noted) {
    TorvaneJobDefinitionRecord* d = find_job_definition(store, id);
    if (!d) continue;
    auto source_kind = d->source_kind;
    auto source_task_id = d->source_task_id;
    apply_failure_cooldown(store, id, source_kind, source_task_id, kHeartbeatExpired, now);
  }
  return !noted.empty();
}

bool requeue_due_retries(AppStore& store, int64_t now_ms) {
  std::string now = std::to_string(now_ms);
  bool changed = false;
  const auto& executions = store_list<TorvaneJobExecutionRecord>(std::as_const(store));
  for (size_t i = 0; i < executions.size(); ++i) {
    const TorvaneJobExecutionRecord& seen = executions[i];
    if (seen.status != "retrying") continue;
    auto not_before = parse_optional_i64(seen.retry_not_before_at);
    if (!not_before || *not_before > now_ms) continue;
    TorvaneJobExecutionRecord& e = store_element_to_change<TorvaneJobExecutionRecord>(store, i);
    if (!transition_job_execution(e, "queued", now).ok()) continue;
    e.retry_not_before_at.reset();
    e.retry_bucket = "retry-ready";
    append_system_checkpoint(e, now, "Retry re-queued");
    changed = true;
  }
  return changed;
}

bool trim_finished_executions(AppStore& store) {
  const auto& executions = store_list<TorvaneJobExecutionRecord>(std::as_const(store));
  std::map<std::string, size_t> finished;
  for (const auto& e : executions)
    if (is_finished_execution_status(e.status)) ++finished[e.definition_id];
  bool over = false;
  for (auto& [id, count] : finished) {
    if (count > kFinishedExecutionsKept) {
      count -= kFinishedExecutionsKept;
      over = true;
    } else {
      count = 0;
    }
  }
  if (!over) return false;
  // `finished` now holds how many of each definition's oldest finished ones go.
  std::vector<size_t> dropped;
  for (size_t i = 0; i < executions.size(); ++i) {
    const TorvaneJobExecutionRecord& e = executions[i];
    if (!is_finished_execution_status(e.status)) continue;
    size_t& drop = finished[e.definition_id];
    if (drop == 0) continue;
    --drop;
    dropped.push_back(i);
  }
  return erase_trimmed_executions(store, dropped);
}

bool trim_finished_executions_of(AppStore& store, const std::set<std::string>& definition_ids) {
  const auto& executions = store_list<TorvaneJobExecutionRecord>(std::as_const(store));
  std::vector<size_t> dropped;
  for (const std::string& id : definition_ids) {
    std::vector<size_t> finished;
    for (size_t at : job_execution_positions_of(store, id))
      if (is_finished_execution_status(executions[at].status)) finished.push_back(at);
    if (finished.size() <= kFinishedExecutionsKept) continue;
    dropped.insert(dropped.end(), finished.begin(), finished.end() - kFinishedExecutionsKept);
  }
  if (dropped.empty()) return false;
  std::sort(dropped.begin(), dropped.end());
  return erase_trimmed_executions(store, dropped);
}

}  // namespace zarvo
