// The tick's store step and the time of the next pass.
#include "scheduler/scheduler_tick.h"

#include <algorithm>
#include <set>

#include "app_state/store_lists.h"
#include "helpers/error_text.h"
#include "scheduler/due_runs.h"
#include "scheduler/job_definitions.h"
#include "scheduler/job_outcomes.h"
#include "torvane/torvane_records.h"

namespace zarvo {

bool runner_gate_open(const TorvaneStateRecord& runner) { return runner.enabled && runner.is_ticking; }

bool tick_scheduler_store(AppStore& store, SchedulerTickContext& context, const RunsInFlight& in_flight) {
  bool changed = false;
  {
    auto before = store_list<TorvaneJobDefinitionRecord>(store);
    sync_job_definitions(store);
    changed = before != store_list<TorvaneJobDefinitionRecord>(store);
  }
  if (context.start_up) changed |= expire_job_heartbeats(store, context.now, in_flight, LostLeases::All);
  TorvaneStateRecord& runner = store_torvane_state(store);
  if (runner_gate_open(runner)) {
    changed |= expire_job_heartbeats(store, context.now, in_flight);
    context.requeued = requeue_due_retries(store, context.now);
    changed |= context.requeued;
    if (context.clock_moved) changed |= pull_back_future_due_times(store, context.now);
    context.enqueued = enqueue_due_job_runs(store, context.now);
    changed |= !context.enqueued.empty();
    context.maintenance_due = parse_optional_i64(runner.next_maintenance_at).value_or(0) <= context.now;
    runner.last_tick_at = std::to_string(context.now);
    runner.next_tick_at = std::to_string(runner.interval_minutes * 60'000 + context.now);
    changed = true;
  }
  if (context.trim) changed |= trim_finished_executions(store);
  context.next_pass_at = next_scheduler_pass_at(store, context.now, in_flight);
  return changed;
}

int64_t next_scheduler_pass_at(const AppStore& store, int64_t now_ms, const RunsInFlight& in_flight) {
  int64_t next = now_ms + kLongestTickSleepMs;
  const TorvaneStateRecord& runner = store_torvane_state(store);
  if (!runner_gate_open(runner)) return next;
  auto consider = [&](std::optional<int64_t> at) {
    if (at) next = std::min(next, std::max(*at, now_ms));
  };
  std::set<std::string> active;
  for (const auto& e : store_list<TorvaneJobExecutionRecord>(store)) {
    const std::string& s = e.status;
    if (s == "queued" || s == "leased" || s == "running" || s == "retrying") active.insert(e.definition_id);
    if (s == "retrying") consider(parse_optional_i64(e.retry_not_before_at));
    if ((s == "leased" || s == "running") && !in_flight.execution_ids.count(e.id)) {
      auto last = parse_optional_i64(e.last_heartbeat_at);
      if (!last) last = parse_optional_i64(e.updated_at);
      // Expired once strictly past the timeout.
      if (last) consider(*last + e.heartbeat_timeout_ms.value_or(kHeartbeatTimeoutMs) + 1);
    }
  }
  for (const auto& d : store_list<TorvaneJobDefinitionRecord>(store))
    if (d.enabled && !active.count(d.id)) consider(parse_optional_i64(d.next_due_at));
  consider(parse_optional_i64(runner.next_maintenance_at).value_or(0));
  return next;
}

int64_t execution_dispatch_budget(const AppStore& store) {
  const TorvaneStateRecord& runner = store_torvane_state(store);
  if (!runner_gate_open(runner)) return 0;
  return std::max<int64_t>(runner.max_automation_per_tick, 1);
}

bool defer_stale_maintenance(AppStore& store, int64_t now_ms) {
  TorvaneStateRecord& runner = store_torvane_state(store);
  auto next = parse_optional_i64(runner.next_maintenance_at);
  if (next && *next > now_ms) return false;
  runner.next_maintenance_at = std::to_string(now_ms + kMaintenanceRetryMs);
  return true;
}

}  // namespace zarvo
