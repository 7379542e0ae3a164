#include "commands/torvane_task_control/task_cancel.h"

#include <algorithm>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commands/torvane_task_control/task_confirm.h"
#include "events/runtime_events.h"
#include "helpers/text_cleanup.h"
#include "helpers/time_ids.h"
#include "records/torvane_records.h"
#include "scheduler/job_definitions.h"
#include "scheduler/job_operations.h"
#include "scheduler/job_queue.h"
#include "scheduler/runner_status_event.h"
#include "scheduler/scheduler_loops.h"

namespace zarvo {

namespace {

std::optional<std::string> trimmed_member(const Json& payload, const char* key) {
  if (!payload.is_object() || !payload.contains(key)) return std::nullopt;
  return json_trimmed_string(payload[key]);
}

template <class Task>
void switch_off(std::vector<Task>& tasks, const std::string& id, const std::string& reason) {
  for (Task& task : tasks) {
    if (task.id != id) continue;
    task.enabled = false;
    task.last_error = reason;
    task.updated_at = now_millis_text();
  }
}

Json cancel_in_store(AppStore& store, const TorvaneJobDefinitionRecord& definition, const std::string& reason,
                     bool delete_source) {
  auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  const std::string id = definition.id;
  // A changed task waiting for confirmation is cancelled as a task, its
  // dockets settled with it.
  const bool held = definition.requires_confirmation && definition.source_task_id;
  if (held) mark_task_draft_dockets(store_list<ReviewDocketRecord>(store), id, "rejected");
  if (definition.requires_confirmation && !held) {
    // An approval of a docket whose draft is gone could only fail later.
    mark_task_draft_dockets(store_list<ReviewDocketRecord>(store), id, "rejected");
    erase_if(definitions, [&](const TorvaneJobDefinitionRecord& d) { return d.id == id; });
    return Json{{"cancelled", true}, {"jobDefinitionId", id}, {"draft", true}};
  }
  TorvaneStateRecord& runner = store_torvane_state(store);
  const auto& kind = definition.source_kind;
  const auto& source = definition.source_task_id;
  bool known_kind = kind == "scheduled" || kind == "long_cycle";
  // The open execution is cancelled while its source still names it.
  if (source) cancel_job_definition(store, *source, reason);
  if (delete_source) {
    if (kind == "scheduled" && source)
      std::erase_if(runner.scheduled_tasks, [&](const auto& t) { return t.id == *source; });
    else if (kind == "long_cycle" && source)
      std::erase_if(runner.long_cycle_tasks, [&](const auto& t) { return t.id == *source; });
    else if (!known_kind) erase_if(definitions, [&](const TorvaneJobDefinitionRecord& d) { return d.id == id; });
  } else if (source) {
    if (kind == "scheduled") switch_off(runner.scheduled_tasks, *source, reason);
    if (kind == "long_cycle") {
      switch_off(runner.long_cycle_tasks, *source, reason);
      for (auto& task : runner.long_cycle_tasks)
        if (task.id == *source) task.status = "cancelled";
    }
  }
  sync_job_definitions(store);
  if (TorvaneJobDefinitionRecord* kept = find_job_definition(store, id)) kept->requires_confirmation = false;
  Json result = {{"cancelled", true}, {"jobDefinitionId", id}, {"reason", reason}};
  if (delete_source) result["deleted"] = true;
  return result;
}

}  // namespace

Result<Json> cancel_torvane_task(AppState& state, const Json& payload) {
  auto id = trimmed_member(payload, "jobDefinitionId");
  if (!id) id = trimmed_member(payload, "draftId");
  if (!id) return Error{"jobDefinitionId is required"};
  std::string reason = trimmed_member(payload, "reason").value_or("Cancelled by task control");
  bool delete_source = payload.is_object() && payload.value("deleteSource", Json()) == Json(true);
  auto cancelled = change_store(state, [&](AppStore& store) -> StoreChange<Result<Json>> {
    const auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
    auto found = std::find_if(definitions.begin(), definitions.end(),
                              [&](const TorvaneJobDefinitionRecord& d) { return d.id == *id; });
    if (found == definitions.end()) return {Result<Json>(Error{"任务定义不存在", ErrorKind::NotFound}), false};
    TorvaneJobDefinitionRecord definition = *found;
    return {cancel_in_store(store, definition, reason, delete_source), true};
  });
  if (!cancelled.ok()) return std::move(cancelled).take_error();
  if (!cancelled->ok()) return std::move(*cancelled).take_error();
  Json result = std::move(**cancelled);
  emit_runtime_checkpoint(state, *id, std::nullopt, "task.cancelled", "Task definition cancelled", result);
  emit_torvane_runner_status(state);
  wake_scheduler(state);
  return Json{{"success", true}, {"result", std::move(result)}};
}

}  // namespace zarvo
