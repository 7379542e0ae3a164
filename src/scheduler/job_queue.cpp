// The execution queue: transitions, journal, creation, claim and start.
#include "scheduler/job_queue.h"

#include <utility>

#include "app_state/job_definition_index.h"
#include "app_state/job_execution_index.h"
#include "app_state/store_lists.h"
#include "helpers/error_text.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"
#include "scheduler/job_outcomes.h"

namespace zarvo {

namespace {

bool transition_allowed(const std::string& from, const std::string& to) {
  if (from == to) return true;
  if (from == "queued") return to == "leased" || to == "cancelled";
  if (from == "leased") return to == "running" || to == "cancelled";
  if (from == "running") return to == "succeeded" || to == "failed" || to == "cancelled";
  if (from == "failed") return to == "retrying";
  if (from == "retrying") return to == "queued" || to == "cancelled";
  if (from == "cancelled") return to == "queued";
  return false;
}

std::string payload_text(const Json& payload, const char* key) {
  if (!payload.is_object()) return {};
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

bool is_due(const TorvaneJobExecutionRecord& e, int64_t now_ms) {
  return parse_optional_i64(e.retry_not_before_at).value_or(0) <= now_ms;
}

bool definition_busy(const std::vector<TorvaneJobExecutionRecord>& executions, const std::string& definition_id) {
  for (const auto& e : executions)
    if (e.definition_id == definition_id && (e.status == "leased" || e.status == "running")) return true;
  return false;
}

// The claim's candidate: the named one, or the first queued due one. A queued
// orphan met on the way is dead-lettered and the walk goes on.
struct Candidate {
  std::optional<size_t> execution;
  const TorvaneJobDefinitionRecord* definition = nullptr;
};

}  // namespace

Status transition_job_execution(TorvaneJobExecutionRecord& execution, const std::string& status,
                                const std::string& now) {
  if (!transition_allowed(execution.status, status))
    return Error{"invalid execution transition: " + execution.status + " -> " + status};
  execution.status = status;
  execution.updated_at = now;
  if (status == "succeeded" || status == "cancelled") execution.completed_at = now;
  return {};
}

void append_execution_checkpoint(TorvaneJobExecutionRecord& execution, const std::string& at, const std::string& source,
                                 const std::string& text) {
  execution.checkpoints.push_back(Json{{"id", make_id("bg-turn")}, {"at", at}, {"text", text}, {"source", source}});
}

void append_system_checkpoint(TorvaneJobExecutionRecord& execution, const std::string& at, const std::string& text) {
  append_execution_checkpoint(execution, at, "system", text);
}

TorvaneJobExecutionRecord new_job_execution(const TorvaneJobDefinitionRecord& definition, const std::string& now,
                                            const std::optional<std::string>& slot,
                                            const std::optional<std::string>& trigger, Json input_snapshot) {
  TorvaneJobExecutionRecord e;
  std::string scheduled_for = slot ? *slot : definition.next_due_at ? *definition.next_due_at : now;
  e.id = make_id("jobexec");
  e.run_id = make_id("run");
  e.definition_id = definition.id;
  e.status = "queued";
  e.worker_mode = kLeaseWorkerMode;
  e.scheduled_for_at = scheduled_for;
  e.idempotency_key = definition.id + ":" + scheduled_for;
  e.trigger = trigger;
  e.heartbeat_timeout_ms = kHeartbeatTimeoutMs;
  e.input_snapshot = std::move(input_snapshot);
  e.retry_bucket = "initial";
  e.created_at = now;
  e.updated_at = now;
  append_system_checkpoint(e, now, "Execution queued");
  return e;
}

std::string append_job_execution(AppStore& store, TorvaneJobExecutionRecord execution) {
  const auto& executions = store_list<TorvaneJobExecutionRecord>(std::as_const(store));
  auto taken = [&](const std::string& id) {
    for (const auto& e : executions)
      if (e.id == id) return true;
    return false;
  };
  // A fresh id is looked up by its position; only a taken one walks the
  // list for a free suffix.
  if (job_execution_position(std::as_const(store), execution.id)) {
    std::string base = execution.id;
    size_t n = executions.size() + 1;
    do {
      execution.id = base + "-" + std::to_string(n++);
    } while (taken(execution.id));
  }
  std::string id = execution.id;
  append_to_store_list(store, std::move(execution));
  return id;
}

namespace {

bool is_active_status(const std::string& status) {
  return status == "queued" || status == "leased" || status == "running" || status == "retrying";
}

}  // namespace

bool has_active_job_execution(const std::vector<TorvaneJobExecutionRecord>& executions,
                              const std::string& definition_id) {
  for (const auto& e : executions)
    if (e.definition_id == definition_id && is_active_status(e.status)) return true;
  return false;
}

bool has_active_job_execution(const AppStore& store, const std::string& definition_id) {
  const auto& executions = store_list<TorvaneJobExecutionRecord>(store);
  for (size_t at : job_execution_positions_of(store, definition_id))
    if (is_active_status(executions[at].status)) return true;
  return false;
}

std::string job_definition_prompt(const TorvaneJobDefinitionRecord& definition) {
  const Json& payload = definition.payload;
  if (definition.source_kind == "long_cycle")
    return "目标：" + payload_text(payload, "objective") + "\n\n当前轮执行指令：" + payload_text(payload, "stepPrompt");
  if (definition.source_kind == "scheduled")
    return "你正在执行一个已经创建好的自动化任务，不是在创建新的定时任务。\n"
           "不要调用或请求 torvane.task 创建/修改/确认任务；也不要解释定时任务工具是否可用。\n"
           "请直接完成本次任务，并把结果作为本次自动化执行的输出。\n"
           "\n"
           "任务指令：\n" +
           payload_text(payload, "prompt");
  if (payload.is_object() && payload.contains("prompt")) return payload_text(payload, "prompt");
  return payload_text(payload, "objective");
}

std::string automation_kind_of(const std::optional<std::string>& source_kind) {
  if (source_kind == "long_cycle") return "long-cycle-task";
  if (source_kind == "scheduled") return "scheduled-task";
  return "scheduler-execution";
}

Json execution_input_snapshot(const TorvaneJobDefinitionRecord& definition, const std::string& trigger,
                              const Json& extra) {
  Json snapshot = {{"trigger", trigger},
                   {"definitionId", definition.id},
                   {"prompt", job_definition_prompt(definition)},
                   {"sourceKind", text_or_null(definition.source_kind)},
                   {"sourceTaskId", text_or_null(definition.source_task_id)}};
  for (const auto& [key, value] : extra.items()) snapshot[key] = value;
  return snapshot;
}

TorvaneJobExecutionRecord* find_job_execution(AppStore& store, const std::string& execution_id) {
  auto at = job_execution_position(std::as_const(store), execution_id);
  if (!at) return nullptr;
  return &store_element_to_change<TorvaneJobExecutionRecord>(store, *at);
}

TorvaneJobDefinitionRecord* find_job_definition(AppStore& store, const std::string& definition_id) {
  auto at = job_definition_position(std::as_const(store), definition_id);
  if (!at) return nullptr;
  return &job_definition_to_change(store, *at);
}

const TorvaneJobDefinitionRecord* find_job_definition(const AppStore& store, const std::string& definition_id) {
  auto at = job_definition_position(store, definition_id);
  return at ? &store_list<TorvaneJobDefinitionRecord>(store)[*at] : nullptr;
}

bool is_finished_execution_status(const std::string& status) {
  return status == "succeeded" || status == "completed" || status == "cancelled" || status == "dead_lettered";
}

void lease_job_execution(TorvaneJobExecutionRecord& execution, const std::string& worker_id,
                         const std::string& worker_mode, int64_t heartbeat_timeout_ms, const std::string& now) {
  execution.status = "leased";
  execution.worker_id = worker_id;
  execution.worker_mode = worker_mode;
  execution.heartbeat_timeout_ms = heartbeat_timeout_ms;
  execution.last_heartbeat_at = now;
  execution.updated_at = now;
}

Result<std::optional<LeasedJobExecution>> claim_job_execution(AppStore& store, int64_t now_ms,
                                                              const std::optional<std::string>& execution_id,
                                                              const RunsInFlight& in_flight) {
  std::string now = std::to_string(now_ms);
  // Looked at without taking them to change: only the executions changed
  // are told to the store writer.
  const auto& executions = store_list<TorvaneJobExecutionRecord>(std::as_const(store));
  std::optional<std::string> wanted = execution_id && !execution_id->empty() ? execution_id : std::nullopt;
  Candidate chosen;
  // A named one is found by its id (held once, it is the only one the walk
  // would stop at).
  size_t first = 0, end = executions.size();
  if (wanted && job_execution_ids_unique(std::as_const(store))) {
    auto at = job_execution_position(std::as_const(store), *wanted);
    first = at.value_or(end);
    end = at ? *at + 1 : end;
  }
  for (size_t i = first; i < end; ++i) {
    const TorvaneJobExecutionRecord& seen = executions[i];
    if (wanted) {
      if (seen.id != *wanted || !(seen.status == "queued" || seen.status == "retrying" || seen.status == "cancelled") ||
          !is_due(seen, now_ms))
        continue;
    } else if (seen.status != "queued" || !is_due(seen, now_ms)) {
      continue;
    }
    chosen.definition = find_job_definition(std::as_const(store), seen.definition_id);
    if (!chosen.definition) {
      if (seen.status == "queued") {
        TorvaneJobExecutionRecord& e = store_element_to_change<TorvaneJobExecutionRecord>(store, i);
        dead_letter_job_execution(e, std::string(kDefinitionMissing), now);
        e.retry_bucket = "dead-letter";
        append_system_checkpoint(e, now, kDefinitionMissing);
      }
      if (wanted) return Error{kDefinitionMissing};
      continue;
    }
    chosen.execution = i;
    break;
  }
  if (!chosen.execution) return std::optional<LeasedJobExecution>();
  const TorvaneJobExecutionRecord& candidate = executions[*chosen.execution];
  if (in_flight.definition_ids.count(candidate.definition_id)) return std::optional<LeasedJobExecution>();
  if (!wanted && definition_busy(executions, candidate.definition_id)) return std::optional<LeasedJobExecution>();
  TorvaneJobExecutionRecord& e = store_element_to_change<TorvaneJobExecutionRecord>(store, *chosen.execution);
  if (e.status == "cancelled") {
    std::optional<std::string> completed = std::move(e.completed_at);
    e.completed_at.reset();
    if (Status moved = transition_job_execution(e, "queued", now); !moved.ok()) {
      e.completed_at = std::move(completed);
      return Error{moved.error()};
    }
  }
  lease_job_execution(e, kLeaseWorkerId, kLeaseWorkerMode, kHeartbeatTimeoutMs, now);
  e.attempt_count += 1;
  e.attempt_no = e.attempt_count;
  e.retry_not_before_at.reset();
  e.retry_bucket = "claimed";
  append_system_checkpoint(e, now, "Execution leased");
  const TorvaneJobDefinitionRecord& d = *chosen.definition;
  return std::optional<LeasedJobExecution>(
      LeasedJobExecution{e.id, d.id, d.kind, d.title, job_definition_prompt(d), automation_kind_of(d.source_kind),
                         d.source_kind, d.source_task_id, d.started_by_local_program.value_or(false)});
}

Status start_job_execution(AppStore& store, const std::string& execution_id, const std::string& now) {
  TorvaneJobExecutionRecord* e = find_job_execution(store, execution_id);
  if (!e) return Error{kExecutionMissing};
  ZARVO_TRY_STATUS(transition_job_execution(*e, "running", now));
  if (!e->started_at) e->started_at = now;
  e->last_heartbeat_at = now;
  e->retry_bucket = "running";
  append_system_checkpoint(*e, now, "Execution started");
  return {};
}

}  // namespace zarvo
