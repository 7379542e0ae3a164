// Reading a space's background runner file.
#include "workspace/runner_state_file.h"

#include <vector>

#include "helpers/folder_files.h"
#include "workspace/folder_fields.h"

namespace zarvo {

namespace {

// The tasks are members of an object (by name, in byte order of the names);
// only the "id" inside each counts. Any other shape gives no tasks.
template <class Task>
std::vector<Task> tasks_from_object(const Json& state, FolderKeys keys, std::optional<Task> (*read_task)(const Json&)) {
  std::vector<Task> tasks;
  const Json* members = first_present_member(state, keys);
  if (!members || !members->is_object()) return tasks;
  for (const auto& [name, value] : members->items())
    if (auto task = read_task(value)) tasks.push_back(std::move(*task));
  return tasks;
}

// The times and last run of either task kind, read alike.
template <class Task>
void read_task_times(const Json& v, Task& t) {
  t.created_at = folder_time(v, {"createdAt", "created_at"});
  t.updated_at = folder_time(v, {"updatedAt", "updated_at"});
  t.last_run_at = folder_text(v, {"lastRunAt", "last_run_at"});
  t.last_result = folder_text(v, {"lastResult", "last_result"});
  t.last_error = folder_text(v, {"lastError", "last_error"});
  t.next_run_at = folder_text(v, {"nextRunAt", "next_run_at"});
}

}  // namespace

std::optional<TorvaneScheduledTaskRecord> scheduled_task_from_value(const Json& v) {
  auto id = folder_text(v, {"id"});
  if (!id) return std::nullopt;
  TorvaneScheduledTaskRecord t;
  t.id = *id;
  t.name = folder_text_or(v, {"name"}, "未命名任务");
  t.enabled = folder_bool(v, {"enabled"}).value_or(true);
  t.mode = folder_text_or(v, {"mode"}, "interval");
  t.prompt = folder_text_or(v, {"prompt"}, "");
  t.project_id = folder_text(v, {"projectId", "project_id"});
  t.interval_minutes = folder_integer(v, {"intervalMinutes", "interval_minutes"});
  t.time = folder_text(v, {"time"});
  t.weekdays = folder_integer_list(v, {"weekdays"});
  t.run_at = folder_text(v, {"runAt", "run_at"});
  read_task_times(v, t);
  return t;
}

std::optional<TorvaneLongCycleTaskRecord> long_cycle_task_from_value(const Json& v) {
  auto id = folder_text(v, {"id"});
  if (!id) return std::nullopt;
  TorvaneLongCycleTaskRecord t;
  t.id = *id;
  t.name = folder_text_or(v, {"name"}, "未命名长周期任务");
  t.enabled = folder_bool(v, {"enabled"}).value_or(true);
  t.status = folder_text_or(v, {"status"}, "paused");
  t.objective = folder_text_or(v, {"objective"}, "");
  t.step_prompt = folder_text_or(v, {"stepPrompt", "step_prompt"}, "");
  t.project_id = folder_text(v, {"projectId", "project_id"});
  t.interval_minutes = folder_integer(v, {"intervalMinutes", "interval_minutes"}).value_or(1440);
  t.total_rounds = folder_integer(v, {"totalRounds", "total_rounds"}).value_or(1);
  t.completed_rounds = folder_integer(v, {"completedRounds", "completed_rounds"}).value_or(0);
  read_task_times(v, t);
  return t;
}

TorvaneStateRecord load_background_runner_state(const std::filesystem::path& torvane_dir) {
  return load_background_runner_state(hold_folder_for_reads(torvane_dir));
}

TorvaneStateRecord load_background_runner_state(const HeldFolder& torvane_dir) {
  TorvaneStateRecord state = default_torvane_state();
  state.projects.clear();
  auto file = read_json_beneath(torvane_dir, "background-runner.json", kMaxSpaceCatalogBytes);
  if (!file) return state;
  const Json& v = *file;
  if (auto b = folder_bool(v, {"enabled"})) state.enabled = *b;
  if (auto n = folder_integer(v, {"intervalMinutes", "interval_minutes"})) state.interval_minutes = *n;
  if (auto b = folder_bool(v, {"keepAliveWhenNoWindow", "keep_alive_when_no_window"}))
    state.keep_alive_when_no_window = *b;
  if (auto n = folder_integer(v, {"maxProjectsPerTick", "max_projects_per_tick"})) state.max_projects_per_tick = *n;
  if (auto n = folder_integer(v, {"maxAutomationPerTick", "max_automation_per_tick"}))
    state.max_automation_per_tick = *n;
  if (auto heartbeat = folder_json(v, {"heartbeat"})) state.heartbeat = std::move(*heartbeat);
  state.last_tick_at = folder_text(v, {"lastTickAt", "last_tick_at"});
  state.next_tick_at = folder_text(v, {"nextTickAt", "next_tick_at"});
  state.scheduled_tasks = tasks_from_object(v, {"scheduledTasks", "scheduled_tasks"}, scheduled_task_from_value);
  state.long_cycle_tasks = tasks_from_object(v, {"longCycleTasks", "long_cycle_tasks"}, long_cycle_task_from_value);
  state.projects.clear();
  return state;
}

}  // namespace zarvo
