// Building the torvane runner's status view.
#include "host_impl/torvane_runner_status.h"

namespace zarvo {

namespace {

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

template <class Task>
Json tasks_by_id(const std::vector<Task>& tasks) {
  Json out = Json::object();
  for (const Task& task : tasks) out[task.id] = record_to_value(task);
  return out;
}

}  // namespace

Json torvane_runner_status_json(const TorvaneStateRecord& r) {
  return Json{
      {"enabled", r.enabled},
      {"lockState", r.lock_state},
      {"blockedBy", optional_text(r.blocked_by)},
      {"intervalMinutes", r.interval_minutes},
      {"keepAliveWhenNoWindow", r.keep_alive_when_no_window},
      {"maxProjectsPerTick", r.max_projects_per_tick},
      {"maxAutomationPerTick", r.max_automation_per_tick},
      {"isTicking", r.is_ticking},
      {"currentProjectId", optional_text(r.current_project_id)},
      {"currentAutomationTaskId", optional_text(r.current_automation_task_id)},
      {"nextAutomationFireAt", optional_text(r.next_automation_fire_at)},
      {"inFlightTaskIds", r.in_flight_task_ids},
      {"inFlightLongCycleTaskIds", r.in_flight_long_cycle_task_ids},
      {"heartbeatInFlight", r.heartbeat_in_flight},
      {"lastTickAt", optional_text(r.last_tick_at)},
      {"nextTickAt", optional_text(r.next_tick_at)},
      {"nextMaintenanceAt", optional_text(r.next_maintenance_at)},
      {"lastError", optional_text(r.last_error)},
      {"heartbeat", r.heartbeat},
      {"scheduledTasks", tasks_by_id(r.scheduled_tasks)},
      {"longCycleTasks", tasks_by_id(r.long_cycle_tasks)},
  };
}

}  // namespace zarvo
