// The torvane runner's control in the store.
#include "torvane/torvane_runner_control.h"

#include <algorithm>
#include <chrono>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "app_state/torvane_runner_status.h"
#include "records/torvane_records.h"
#include "scheduler/job_definitions.h"

namespace zarvo {

namespace {

constexpr int64_t kMaintenanceDelayMillis = 600'000;

void apply_limits(TorvaneStateRecord& runner, const Json& payload) {
  if (auto minutes = json_int64_member(payload, "intervalMinutes")) runner.interval_minutes = *minutes;
  if (auto most = json_int64_member(payload, "maxAutomationPerTick")) runner.max_automation_per_tick = *most;
}

int64_t unix_millis_or_zero() {
  auto since =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return since.count() < 0 ? 0 : since.count();
}

template <class Edit>
Result<Json> change_runner(AppState& state, Edit&& edit) {
  return change_store(state, [&](AppStore& store) {
    TorvaneStateRecord& runner = store_torvane_state(store);
    edit(runner);
    return torvane_runner_status_json(runner);
  });
}

Json success_object() { return Json{{"success", true}}; }

void lift_cooldown(AppStore& store, std::string_view source_kind, const std::string& task_id) {
  for (TorvaneJobDefinitionRecord& definition : store_list<TorvaneJobDefinitionRecord>(store)) {
    if (definition.source_kind == source_kind && definition.source_task_id == task_id) {
      clear_cooldown_marker(definition);
      return;
    }
  }
}

}  // namespace

Result<Json> mark_torvane_runner_started(AppState& state, const Json& payload) {
  return change_runner(state, [&](TorvaneStateRecord& runner) {
    runner.enabled = true;
    runner.is_ticking = true;
    std::string now = now_millis_text();
    runner.last_tick_at = now;
    runner.next_tick_at = now;
    if (!runner.next_maintenance_at)
      runner.next_maintenance_at = std::to_string(unix_millis_or_zero() + kMaintenanceDelayMillis);
    if (!payload.is_object()) return;
    apply_limits(runner, payload);
    if (auto on = json_bool_member(payload, "heartbeatEnabled"); on && runner.heartbeat.is_object())
      runner.heartbeat["enabled"] = *on;
  });
}

Result<Json> mark_torvane_runner_stopped(AppState& state) {
  return change_runner(state, [](TorvaneStateRecord& runner) {
    runner.enabled = false;
    runner.is_ticking = false;
  });
}

Result<Json> apply_torvane_runner_config(AppState& state, const Json& payload) {
  return change_runner(state, [&](TorvaneStateRecord& runner) {
    if (!payload.is_object()) return;
    apply_limits(runner, payload);
    if (!runner.heartbeat.is_object() || payload.empty()) return;
    if (auto on = json_bool_member(payload, "heartbeatEnabled")) runner.heartbeat["enabled"] = *on;
    if (auto minutes = json_int64_member(payload, "heartbeatIntervalMinutes"))
      runner.heartbeat["intervalMinutes"] = *minutes;
    if (auto quiet = json_bool_member(payload, "heartbeatSuppressEmptyReport"))
      runner.heartbeat["suppressEmptyReport"] = *quiet;
    if (auto main = json_bool_member(payload, "heartbeatReportToMainSession"))
      runner.heartbeat["reportToMainSession"] = *main;
  });
}

Result<Json> touch_torvane_runner_tick(AppState& state) {
  return change_runner(state, [](TorvaneStateRecord& runner) { runner.last_tick_at = now_millis_text(); });
}

Result<TorvaneRestorePlan> read_torvane_runner_restore_plan(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    const TorvaneStateRecord& runner = store_torvane_state(store);
    bool has_tasks = !runner.scheduled_tasks.empty() || !runner.long_cycle_tasks.empty();
    return TorvaneRestorePlan{.run = runner.enabled && (runner.is_ticking || has_tasks),
                              .mark = runner.enabled && !runner.is_ticking && has_tasks};
  });
}

Status mark_torvane_runner_ticking(AppState& state) {
  auto marked = change_store(state, [](AppStore& store) {
    TorvaneStateRecord& runner = store_torvane_state(store);
    bool change = runner.enabled && !runner.is_ticking;
    if (change) runner.is_ticking = true;
    return StoreChange<bool>{change, change};
  });
  if (!marked.ok()) return Error{marked.error()};
  return {};
}

namespace {

template <class Task>
using TaskList = std::vector<Task> TorvaneStateRecord::*;

template <class Task>
Result<Json> remove_task(AppState& state, TaskList<Task> list, const std::string& task_id) {
  return change_store(state, [&](AppStore& store) {
    std::erase_if(store_torvane_state(store).*list, [&](const Task& task) { return task.id == task_id; });
    sync_job_definitions(store);
    return success_object();
  });
}

// The first task of the id switched, then `also` on it; switching on clears
// its last error and its definition's cooldown. An id no task of the list
// has (a job definition's id among them) answers `missing` and changes nothing.
template <class Task, class Also>
Result<Json> switch_task(AppState& state, TaskList<Task> list, std::string_view source_kind, const std::string& task_id,
                         bool enabled, std::string_view missing, Also&& also) {
  auto switched = change_store(state, [&](AppStore& store) -> StoreChange<Result<Json>> {
    auto& tasks = store_torvane_state(store).*list;
    if (std::none_of(tasks.begin(), tasks.end(), [&](const Task& task) { return task.id == task_id; }))
      return {Result<Json>(Error{std::string(missing)}), false};
    for (Task& task : tasks) {
      if (task.id != task_id) continue;
      task.enabled = enabled;
      also(task);
      task.updated_at = now_millis_text();
      if (enabled) {
        task.last_error.reset();
        lift_cooldown(store, source_kind, task_id);
      }
      break;
    }
    sync_job_definitions(store);
    return {Result<Json>(success_object()), true};
  });
  if (!switched.ok()) return std::move(switched).take_error();
  return std::move(switched).value();
}

}  // namespace

Result<Json> remove_torvane_scheduled_task(AppState& state, const std::string& task_id) {
  return remove_task(state, &TorvaneStateRecord::scheduled_tasks, task_id);
}

Result<Json> remove_torvane_long_cycle_task(AppState& state, const std::string& task_id) {
  return remove_task(state, &TorvaneStateRecord::long_cycle_tasks, task_id);
}

Result<Json> set_torvane_scheduled_task_enabled(AppState& state, const std::string& task_id, bool enabled) {
  return switch_task(state, &TorvaneStateRecord::scheduled_tasks, "scheduled", task_id, enabled, "定时任务不存在",
                     [](TorvaneScheduledTaskRecord&) {});
}

Result<Json> set_torvane_long_cycle_task_enabled(AppState& state, const std::string& task_id, bool enabled) {
  return switch_task(state, &TorvaneStateRecord::long_cycle_tasks, "long_cycle", task_id, enabled, "长周期任务不存在",
                     [enabled](TorvaneLongCycleTaskRecord& task) { task.status = enabled ? "running" : "paused"; });
}

}  // namespace zarvo
