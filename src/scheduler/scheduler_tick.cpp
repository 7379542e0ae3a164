// The tick's store step and the time of the next pass.
#include "scheduler/scheduler_tick.h"

#include <algorithm>
#include <set>
#include <utility>

#include "app_state/store_lists.h"
#include "helpers/error_text.h"
#include "records/torvane_records.h"
#include "scheduler/due_runs.h"
#include "scheduler/job_definitions.h"
#include "scheduler/job_outcomes.h"

namespace zarvo {

bool runner_gate_open(const TorvaneStateRecord& runner) { return runner.enabled && runner.is_ticking; }

namespace {

// One walk over the executions: what the tick's passes would find, and the
// moments they come due.
struct ExecutionSummary {
  bool leases = false;
  bool retries = false;
  int64_t earliest = INT64_MAX;
  std::set<std::string> active;
};

ExecutionSummary summarize_executions(const AppStore& store, const RunsInFlight& in_flight) {
  ExecutionSummary summary;
  for (const auto& e : store_list<TorvaneJobExecutionRecord>(store)) {
    const std::string& s = e.status;
    if (s == "queued") {
      summary.active.insert(e.definition_id);
    } else if (s == "retrying") {
      summary.active.insert(e.definition_id);
      summary.retries = true;
      if (auto at = parse_optional_i64(e.retry_not_before_at)) summary.earliest = std::min(summary.earliest, *at);
    } else if (s == "leased" || s == "running") {
      summary.active.insert(e.definition_id);
      summary.leases = true;
      if (in_flight.execution_ids.count(e.id)) continue;
      auto last = parse_optional_i64(e.last_heartbeat_at);
      if (!last) last = parse_optional_i64(e.updated_at);
      // Expired once strictly past the timeout.
      if (last)
        summary.earliest = std::min(summary.earliest, *last + e.heartbeat_timeout_ms.value_or(kHeartbeatTimeoutMs) + 1);
    }
  }
  return summary;
}

int64_t next_pass_from(const AppStore& store, const ExecutionSummary& summary, int64_t now_ms) {
  int64_t next = now_ms + kLongestTickSleepMs;
  const TorvaneStateRecord& runner = store_torvane_state(store);
  if (!runner_gate_open(runner)) return next;
  auto consider = [&](int64_t at) { next = std::min(next, std::max(at, now_ms)); };
  if (summary.earliest != INT64_MAX) consider(summary.earliest);
  for (const auto& d : store_list<TorvaneJobDefinitionRecord>(store)) {
    if (!d.enabled) continue;
    auto due = parse_optional_i64(d.next_due_at);
    // Whether it has an active execution is asked only of a definition that
    // would bring the pass forward.
    if (due && std::max(*due, now_ms) < next && !summary.active.count(d.id)) consider(*due);
  }
  consider(parse_optional_i64(runner.next_maintenance_at).value_or(0));
  return next;
}

}  // namespace

bool tick_scheduler_store(AppStore& store, SchedulerTickContext& context, const RunsInFlight& in_flight) {
  bool changed = sync_job_definitions(store);
  ExecutionSummary summary = summarize_executions(store, in_flight);
  bool moved = false;
  if (context.start_up && summary.leases)
    moved |= expire_job_heartbeats(store, context.now, in_flight, LostLeases::All);
  if (runner_gate_open(store_torvane_state(std::as_const(store)))) {
    if (summary.leases) moved |= expire_job_heartbeats(store, context.now, in_flight);
    if (summary.retries) context.requeued = requeue_due_retries(store, context.now);
    moved |= context.requeued;
    if (context.clock_moved) moved |= pull_back_future_due_times(store, context.now);
    context.enqueued = enqueue_due_job_runs(store, context.now);
    moved |= !context.enqueued.empty();
    // The stamps change the runner's own members alone: the tasks, and the
    // definitions' sync with them, stay as they were.
    TorvaneStateRecord& runner = store_runner_members_to_change(store);
    context.maintenance_due = parse_optional_i64(runner.next_maintenance_at).value_or(0) <= context.now;
    runner.last_tick_at = std::to_string(context.now);
    runner.next_tick_at = std::to_string(runner.interval_minutes * 60'000 + context.now);
    changed = true;
  }
  if (context.trim) moved |= trim_finished_executions(store);
  else if (!context.trim_definitions.empty()) moved |= trim_finished_executions_of(store, context.trim_definitions);
  if (moved) summary = summarize_executions(store, in_flight);
  context.next_pass_at = next_pass_from(store, summary, context.now);
  return changed || moved;
}

int64_t next_scheduler_pass_at(const AppStore& store, int64_t now_ms, const RunsInFlight& in_flight) {
  return next_pass_from(store, summarize_executions(store, in_flight), now_ms);
}

int64_t execution_dispatch_budget(const AppStore& store) {
  const TorvaneStateRecord& runner = store_torvane_state(store);
  if (!runner_gate_open(runner)) return 0;
  return std::max<int64_t>(runner.max_automation_per_tick, 1);
}

bool defer_stale_maintenance(AppStore& store, int64_t now_ms) {
  auto next = parse_optional_i64(store_torvane_state(std::as_const(store)).next_maintenance_at);
  if (next && *next > now_ms) return false;
  store_runner_members_to_change(store).next_maintenance_at = std::to_string(now_ms + kMaintenanceRetryMs);
  return true;
}

}  // namespace zarvo
