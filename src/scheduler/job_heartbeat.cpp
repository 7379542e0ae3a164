// The heartbeat: a timer on the task pool, each beat one store step on the
// blocking pool, counted in the scheduler's task group.
#include "scheduler/job_heartbeat.h"

#include "app_state/store_access.h"
#include "core/runtime.h"
#include "helpers/time_ids.h"
#include "scheduler/job_queue.h"

namespace zarvo {

namespace {

void schedule_beat(AppState& state, std::shared_ptr<std::atomic<bool>> stop, std::string execution_id,
                   std::chrono::milliseconds interval) {
  run_after(interval, [&state, stop, execution_id = std::move(execution_id), interval]() mutable {
    if (stop->load()) return;
    spawn_blocking_in(state.scheduler.passes, [&state, stop, execution_id = std::move(execution_id), interval]() {
      if (stop->load()) return;
      auto stamped = record_execution_heartbeat(state, execution_id, now_millis_text());
      if (stamped.ok() && *stamped && !stop->load()) schedule_beat(state, stop, execution_id, interval);
    });
  });
}

}  // namespace

ExecutionHeartbeatHandle start_execution_heartbeat(AppState& state, const std::string& execution_id,
                                                   std::chrono::milliseconds interval) {
  ExecutionHeartbeatHandle handle{std::make_shared<std::atomic<bool>>(false)};
  schedule_beat(state, handle.stop, execution_id, interval);
  return handle;
}

void stop_execution_heartbeat(ExecutionHeartbeatHandle& handle) {
  if (handle.stop) handle.stop->store(true);
  handle.stop.reset();
}

Result<bool> record_execution_heartbeat(AppState& state, const std::string& execution_id, const std::string& now) {
  return change_store(state, [&](AppStore& store) -> StoreChange<bool> {
    TorvaneJobExecutionRecord* e = find_job_execution(store, execution_id);
    if (!e || (e->status != "running" && e->status != "leased")) return {false, false};
    e->last_heartbeat_at = now;
    e->updated_at = now;
    return {true, true};
  });
}

}  // namespace zarvo
