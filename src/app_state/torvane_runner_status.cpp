// Building the torvane runner's status view.
#include "app_state/torvane_runner_status.h"

#include <algorithm>

#include "json/json_write.h"

namespace zarvo {

namespace {

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

template <class Task>
Json tasks_by_id(const std::vector<Task>& tasks) {
  Json out = Json::object();
  for (const Task& task : tasks) out[task.id] = record_to_value(task);
  return out;
}

// Every member but the two task lists.
Json runner_members(const TorvaneStateRecord& r) {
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
  };
}

// A task's member of its list's object: its id, then its text.
template <class Task>
std::string task_text(const Task& task) {
  std::string out;
  write_json_string(out, task.id);
  out += ':';
  write_json_compact(out, record_to_value(task));
  return out;
}

// The positions an object keyed by id writes: sorted by id, and of equal
// ids the last, as assigning the tasks in order leaves it.
template <class Task>
std::vector<uint32_t> written_positions(const std::vector<Task>& tasks) {
  std::vector<uint32_t> order(tasks.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return tasks[a].id < tasks[b].id; });
  std::vector<uint32_t> written;
  written.reserve(order.size());
  for (size_t i = 0; i < order.size(); ++i)
    if (i + 1 == order.size() || tasks[order[i + 1]].id != tasks[order[i]].id) written.push_back(order[i]);
  return written;
}

// The bytes append_tasks_text appends.
template <class Task>
size_t tasks_text_size(const KeptTaskTexts<Task>& kept) {
  size_t size = 2;
  for (uint32_t i : kept.written) size += kept.texts[i].size() + 1;
  return size;
}

// Appends the list's member of the view: an object of the written tasks'
// texts by id.
template <class Task>
void append_tasks_text(std::string& out, const KeptTaskTexts<Task>& kept) {
  out += '{';
  bool first = true;
  for (uint32_t i : kept.written) {
    if (!first) out += ',';
    first = false;
    out += kept.texts[i];
  }
  out += '}';
}

// Brings the kept texts in step with `tasks`: a task equal to the one kept
// at its position keeps its text.
// Answers whether the text changed.
template <class Task>
bool update_task_texts(KeptTaskTexts<Task>& kept, const std::vector<Task>& tasks) {
  bool same_ids = kept.tasks.size() == tasks.size();
  for (size_t i = 0; same_ids && i < tasks.size(); ++i) same_ids = kept.tasks[i].id == tasks[i].id;
  if (!same_ids) {
    std::vector<std::string> texts(tasks.size());
    for (size_t i = 0; i < tasks.size(); ++i)
      texts[i] = i < kept.tasks.size() && kept.tasks[i] == tasks[i] ? std::move(kept.texts[i]) : task_text(tasks[i]);
    kept.tasks = tasks;
    kept.texts = std::move(texts);
    kept.written = written_positions(kept.tasks);
    return true;
  }
  bool changed = false;
  for (size_t i = 0; i < tasks.size(); ++i) {
    if (kept.tasks[i] == tasks[i]) continue;
    kept.tasks[i] = tasks[i];
    kept.texts[i] = task_text(tasks[i]);
    changed = true;
  }
  return changed;
}

}  // namespace

Json torvane_runner_status_json(const TorvaneStateRecord& r) {
  Json view = runner_members(r);
  view["scheduledTasks"] = tasks_by_id(r.scheduled_tasks);
  view["longCycleTasks"] = tasks_by_id(r.long_cycle_tasks);
  return view;
}

namespace {

// The view's text: the members beside the tasks in the order the object
// writes its keys
// (sorted), the two task lists from their tasks' kept texts, copied once
// into the view's text.
std::string status_text(const RunnerStatusTexts& kept) {
  const KeptTaskTexts<TorvaneScheduledTaskRecord>& scheduled = kept.scheduled;
  const KeptTaskTexts<TorvaneLongCycleTaskRecord>& long_cycle = kept.long_cycle;
  Json view = kept.members_value;
  view["scheduledTasks"] = nullptr;
  view["longCycleTasks"] = nullptr;
  std::string text;
  text.reserve(kept.members.size() + tasks_text_size(scheduled) + tasks_text_size(long_cycle) + 40);
  text += '{';
  for (auto member = view.begin(); member != view.end(); ++member) {
    if (member != view.begin()) text += ',';
    write_json_string(text, member.key());
    text += ':';
    if (member.key() == "scheduledTasks") append_tasks_text(text, scheduled);
    else if (member.key() == "longCycleTasks") append_tasks_text(text, long_cycle);
    else write_json_compact(text, member.value());
  }
  text += '}';
  return text;
}

std::shared_ptr<const std::string> build_status_text(const TorvaneStateRecord& runner, RunnerStatusTexts& kept) {
  const bool tasks_moved = update_task_texts(kept.scheduled, runner.scheduled_tasks) |
                           update_task_texts(kept.long_cycle, runner.long_cycle_tasks);
  Json members_value = runner_members(runner);
  std::string members = json_compact_text(members_value);
  if (kept.text && !tasks_moved && members == kept.members) return kept.text;
  kept.members = std::move(members);
  kept.members_value = std::move(members_value);
  kept.text = std::make_shared<const std::string>(status_text(kept));
  return kept.text;
}

}  // namespace

std::shared_ptr<const std::string> torvane_runner_status_text(const TorvaneStateRecord& runner,
                                                              RunnerStatusTexts& kept) {
  std::lock_guard guard(*kept.lock);
  kept.generation = 0;
  return build_status_text(runner, kept);
}

namespace {

// The view shows `generation`: told changes count from it.
void told_from_now(RunnerStatusTexts& kept, uint64_t generation) {
  kept.generation = generation;
  kept.told_from = kept.told_to = generation;
  kept.told_tasks.clear();
}

}  // namespace

void note_runner_task_told(RunnerStatusTexts& kept, uint64_t before, uint64_t after, size_t position) {
  std::lock_guard guard(*kept.lock);
  // Told changes that follow one another make one stretch; another starts
  // afresh. A long stretch is given up (the tasks are compared instead).
  if (kept.told_to != before || kept.told_tasks.size() >= 64) {
    kept.told_from = before;
    kept.told_tasks.clear();
  }
  kept.told_tasks.push_back(position);
  kept.told_to = after;
}

void note_runner_members_told(RunnerStatusTexts& kept, uint64_t before, uint64_t after) {
  std::lock_guard guard(*kept.lock);
  if (kept.told_to != before) {
    kept.told_from = before;
    kept.told_tasks.clear();
  }
  kept.told_to = after;
}

std::shared_ptr<const std::string> torvane_runner_status_text(const TorvaneStateRecord& runner, RunnerStatusTexts& kept,
                                                              uint64_t generation) {
  std::lock_guard guard(*kept.lock);
  // The lengths guard against a list replaced without the accessor.
  const bool same_lengths = kept.scheduled.tasks.size() == runner.scheduled_tasks.size() &&
                            kept.long_cycle.tasks.size() == runner.long_cycle_tasks.size();
  if (kept.text && generation != 0 && kept.generation == generation && same_lengths) return kept.text;
  // Since the view was built only told scheduled tasks changed: those alone
  // are looked at (their ids as they were, so the order written stands).
  if (kept.text && generation != 0 && kept.generation != 0 && same_lengths && kept.told_from == kept.generation &&
      kept.told_to == generation) {
    bool in_place = true;
    for (size_t position : kept.told_tasks)
      in_place = in_place && position < runner.scheduled_tasks.size() &&
                 kept.scheduled.tasks[position].id == runner.scheduled_tasks[position].id;
    if (in_place) {
      bool changed = false;
      for (size_t position : kept.told_tasks) {
        const TorvaneScheduledTaskRecord& task = runner.scheduled_tasks[position];
        if (kept.scheduled.tasks[position] == task) continue;
        kept.scheduled.tasks[position] = task;
        kept.scheduled.texts[position] = task_text(task);
        changed = true;
      }
      // The runner's own members may have changed beside them.
      Json members_value = runner_members(runner);
      std::string members = json_compact_text(members_value);
      if (members != kept.members) {
        kept.members = std::move(members);
        kept.members_value = std::move(members_value);
        changed = true;
      }
      if (changed) kept.text = std::make_shared<const std::string>(status_text(kept));
      told_from_now(kept, generation);
      return kept.text;
    }
  }
  auto text = build_status_text(runner, kept);
  told_from_now(kept, generation);
  return text;
}

}  // namespace zarvo
