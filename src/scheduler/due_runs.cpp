// The due-run pass and the slots of a definition's source.
#include "scheduler/due_runs.h"

#include <string_view>
#include <unordered_map>
#include <utility>

#include "app_state/job_definition_index.h"
#include "app_state/store_lists.h"
#include "helpers/error_text.h"
#include "helpers/text_basics.h"
#include "helpers/unicode_lower.h"
#include "scheduler/job_queue.h"
#include "scheduler/scheduled_task_next_run.h"

namespace zarvo {

namespace {

bool slot_already_run(const std::vector<TorvaneJobExecutionRecord>& executions, const std::string& definition_id,
                      const std::string& slot, std::string& id) {
  for (const auto& e : executions)
    if (!e.archived_at && e.definition_id == definition_id && e.scheduled_for_at == slot) {
      id = e.id;
      return true;
    }
  return false;
}

bool is_due(const TorvaneJobDefinitionRecord& d, int64_t now_ms, const std::vector<TorvaneJobExecutionRecord>& all) {
  if (!d.enabled) return false;
  auto due = parse_optional_i64(d.next_due_at);
  if (!due || *due > now_ms) return false;
  return !has_active_job_execution(all, d.id);
}

// A long-cycle task's slot one interval after `slot_ms`; none once its
// rounds are done or the sum overflows.
std::optional<std::string> long_cycle_slot_after(const TorvaneLongCycleTaskRecord& t, int64_t slot_ms) {
  if (t.completed_rounds >= t.total_rounds) return std::nullopt;
  int64_t step = 0;
  int64_t next = 0;
  if (__builtin_mul_overflow(t.interval_minutes, int64_t{60'000}, &step) ||
      __builtin_add_overflow(slot_ms, step, &next))
    return std::nullopt;
  return std::to_string(next);
}

}  // namespace

std::string missed_run_policy_of(const TorvaneJobDefinitionRecord& definition) {
  std::string policy = unicode_lower(trim_view(definition.missed_run_policy.value_or("single")));
  if (policy == "catchup" || policy == "drop") return policy;
  return "single";
}

std::optional<std::string> next_source_slot(const AppStore& store, const TorvaneJobDefinitionRecord& definition,
                                            int64_t slot_ms) {
  const TorvaneStateRecord& torvane = store_torvane_state(store);
  if (!definition.source_task_id) return std::nullopt;
  if (definition.source_kind == "long_cycle") {
    for (const auto& t : torvane.long_cycle_tasks)
      if (t.id == *definition.source_task_id) return long_cycle_slot_after(t, slot_ms);
    return std::nullopt;
  }
  if (definition.source_kind == "scheduled") {
    for (const auto& t : torvane.scheduled_tasks)
      if (t.id == *definition.source_task_id) return next_scheduled_task_run(t, slot_ms, definition.timezone);
  }
  return std::nullopt;
}

std::optional<std::string> next_slot_after(const AppStore& store, const TorvaneJobDefinitionRecord& definition,
                                           int64_t slot_ms, int64_t now_ms) {
  int64_t from = slot_ms;
  for (int step = 0; step < kSlotSearchSteps; ++step) {
    auto next = next_source_slot(store, definition, from);
    auto value = parse_optional_i64(next);
    if (!value) return std::nullopt;
    if (*value > now_ms) return next;
    from = *value;
  }
  return std::nullopt;
}

void sync_source_next_run(AppStore& store, const TorvaneJobDefinitionRecord& definition,
                          const std::optional<std::string>& slot, const std::string& now) {
  if (!definition.source_task_id) return;
  TorvaneStateRecord& torvane = store_torvane_state(store);
  if (definition.source_kind == "scheduled") {
    for (auto& t : torvane.scheduled_tasks)
      if (t.id == *definition.source_task_id) {
        t.next_run_at = slot;
        t.updated_at = now;
        return;
      }
  } else if (definition.source_kind == "long_cycle") {
    for (auto& t : torvane.long_cycle_tasks)
      if (t.id == *definition.source_task_id) {
        t.next_run_at = slot;
        t.updated_at = now;
        return;
      }
  }
}

std::vector<std::string> enqueue_due_job_runs(AppStore& store, int64_t now_ms) {
  std::string now = std::to_string(now_ms);
  std::vector<std::string> enqueued;
  // Looked at without taking the definitions to change: a pass with nothing
  // due leaves their generation as it was.
  const auto& definitions = store_list<TorvaneJobDefinitionRecord>(std::as_const(store));
  const auto& executions = store_list<TorvaneJobExecutionRecord>(std::as_const(store));
  std::vector<size_t> due;
  for (size_t i = 0; i < definitions.size(); ++i)
    if (is_due(definitions[i], now_ms, executions)) due.push_back(i);
  for (size_t index : due) {
    TorvaneJobDefinitionRecord definition = definitions[index];
    std::string slot = *definition.next_due_at;
    int64_t slot_ms = *parse_optional_i64(definition.next_due_at);
    std::string policy = missed_run_policy_of(definition);
    std::vector<std::string> runs;
    std::optional<std::string> next;
    if (policy == "catchup") {
      runs.push_back(slot);
      next = next_source_slot(store, definition, slot_ms);
      for (int added = 0; added < kCatchUpSlots; ++added) {
        auto value = parse_optional_i64(next);
        if (!value) {
          next.reset();
          break;
        }
        if (*value > now_ms) break;
        runs.push_back(*next);
        next = next_source_slot(store, definition, *value);
      }
    } else {
      // "drop" gives up the slots it missed, not the one that has just come.
      if (policy == "single" || now_ms - slot_ms <= kDropGraceMs) runs.push_back(slot);
      next = next_slot_after(store, definition, slot_ms, now_ms);
    }
    for (const auto& run : runs) {
      std::string existing;
      if (slot_already_run(store_list<TorvaneJobExecutionRecord>(std::as_const(store)), definition.id, run, existing)) {
        enqueued.push_back(existing);
        continue;
      }
      Json snapshot = execution_input_snapshot(definition, "scheduler", Json{{"scheduledForAt", run}});
      enqueued.push_back(
          append_job_execution(store, new_job_execution(definition, now, run, "scheduler", std::move(snapshot))));
    }
    if (TorvaneJobDefinitionRecord* stored = find_job_definition(store, definition.id)) {
      if (!runs.empty()) stored->last_enqueued_at = now;
      stored->next_due_at = next;
      stored->updated_at = now;
    }
    sync_source_next_run(store, definition, next, now);
  }
  return enqueued;
}

bool pull_back_future_due_times(AppStore& store, int64_t now_ms) {
  const AppStore& seen = store;
  // Each definition's source task found through one index of the tasks,
  // the first of an id as a walk over the list finds it.
  const TorvaneStateRecord& torvane = store_torvane_state(seen);
  std::unordered_map<std::string_view, size_t> scheduled, long_cycle;
  scheduled.reserve(torvane.scheduled_tasks.size());
  long_cycle.reserve(torvane.long_cycle_tasks.size());
  for (size_t i = 0; i < torvane.scheduled_tasks.size(); ++i) scheduled.emplace(torvane.scheduled_tasks[i].id, i);
  for (size_t i = 0; i < torvane.long_cycle_tasks.size(); ++i) long_cycle.emplace(torvane.long_cycle_tasks[i].id, i);
  std::string now = std::to_string(now_ms);
  bool moved = false;
  const auto& definitions = store_list<TorvaneJobDefinitionRecord>(seen);
  for (size_t at = 0; at < definitions.size(); ++at) {
    const TorvaneJobDefinitionRecord& d = definitions[at];
    if (!d.enabled || !d.source_task_id) continue;
    auto due = parse_optional_i64(d.next_due_at);
    if (!due || *due <= now_ms) continue;
    std::optional<std::string> from_now;
    std::optional<size_t> task;
    if (d.source_kind == "scheduled") {
      auto found = scheduled.find(*d.source_task_id);
      if (found == scheduled.end()) continue;
      task = found->second;
      from_now = next_scheduled_task_run(torvane.scheduled_tasks[*task], now_ms, d.timezone);
    } else if (d.source_kind == "long_cycle") {
      auto found = long_cycle.find(*d.source_task_id);
      if (found == long_cycle.end()) continue;
      task = found->second;
      from_now = long_cycle_slot_after(torvane.long_cycle_tasks[*task], now_ms);
    } else {
      continue;
    }
    auto value = parse_optional_i64(from_now);
    if (!value || *value >= *due) continue;
    TorvaneJobDefinitionRecord& changed = job_definition_to_change(store, at);
    changed.next_due_at = from_now;
    changed.updated_at = now;
    if (changed.source_kind == "scheduled") {
      TorvaneScheduledTaskRecord& t = store_scheduled_task_to_change(store, *task);
      t.next_run_at = from_now;
      t.updated_at = now;
    } else {
      TorvaneLongCycleTaskRecord& t = store_torvane_state(store).long_cycle_tasks[*task];
      t.next_run_at = from_now;
      t.updated_at = now;
    }
    moved = true;
  }
  return moved;
}

}  // namespace zarvo
