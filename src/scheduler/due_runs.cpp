// The due-run pass and the slots of a definition's source.
#include "scheduler/due_runs.h"

#include <utility>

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
    for (const auto& t : torvane.long_cycle_tasks) {
      if (t.id != *definition.source_task_id) continue;
      if (t.completed_rounds >= t.total_rounds) return std::nullopt;
      int64_t step = 0;
      int64_t next = 0;
      if (__builtin_mul_overflow(t.interval_minutes, int64_t{60'000}, &step) ||
          __builtin_add_overflow(slot_ms, step, &next))
        return std::nullopt;
      return std::to_string(next);
    }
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
  std::string now = std::to_string(now_ms);
  bool moved = false;
  for (auto& d : store_list<TorvaneJobDefinitionRecord>(store)) {
    if (!d.enabled) continue;
    auto due = parse_optional_i64(d.next_due_at);
    if (!due || *due <= now_ms) continue;
    auto from_now = next_source_slot(store, d, now_ms);
    auto value = parse_optional_i64(from_now);
    if (!value || *value >= *due) continue;
    d.next_due_at = from_now;
    d.updated_at = now;
    sync_source_next_run(store, d, from_now, now);
    moved = true;
  }
  return moved;
}

}  // namespace zarvo
