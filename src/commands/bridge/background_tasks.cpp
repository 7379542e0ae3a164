// The background-task channel bodies.
#include "commands/bridge/background_tasks.h"

#include "app_state/store_access.h"
#include "helpers/time_ids.h"
#include "logging/host_log.h"
#include "records/runtime_records.h"
#include "scheduler/background_task_listing.h"
#include "scheduler/scheduler_loops.h"

namespace zarvo {

Result<Json> list_background_tasks_command(AppState& state) {
  auto start = now_millis_u128();
  ZARVO_TRY_ASSIGN(std::vector<Json> entries,
                   with_store(state, [](const AppStore& store) { return list_background_tasks(store, false); }));
  log_timing(state, "settings", "background-tasks:list:" + std::to_string(static_cast<uint64_t>(start)),
             "background-tasks:list", start, "tasks=" + std::to_string(entries.size()));
  Json list = Json::array();
  for (auto& entry : entries) list.push_back(std::move(entry));
  return list;
}

std::optional<Json> find_background_task(const std::vector<Json>& entries, const std::string& task_id) {
  for (const Json& entry : entries) {
    if (!entry.is_object()) continue;
    for (const char* key : {"id", "executionId", "definitionId", "sourceTaskId"}) {
      auto it = entry.find(key);
      if (it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == task_id) return entry;
    }
  }
  return std::nullopt;
}

Result<Json> get_background_task(AppState& state, const std::string& task_id) {
  return with_store(state, [&](const AppStore& store) {
    auto found = find_background_task(list_background_tasks(store, true), task_id);
    return found ? *found : Json();
  });
}

Result<Json> retry_background_task(AppState& state, const std::string& task_id) {
  auto retried = change_store(state, [&](AppStore& store) -> StoreChange<Result<RetriedJob>> {
    auto job = retry_job_execution(store, task_id);
    bool changed = job.ok();
    return {std::move(job), changed};
  });
  if (!retried.ok()) return Error{retried.error()};
  if (!retried->ok()) return Error{retried->error()};
  wake_scheduler(state);
  return Json{{"definitionId", (*retried)->definition_id},
              {"executionId", (*retried)->execution_id},
              {"success", true}};
}

Result<Json> cancel_background_task(AppState& state, const std::string& task_id) {
  auto cancelled = change_store(state, [&](AppStore& store) -> StoreChange<Json> {
    if (auto job = cancel_job_definition(store, task_id, "Cancelled from background tasks"))
      return {Json{{"id", job->id}, {"kind", job->kind}, {"success", true}}, true};
    for (RuntimeTask& task : store_list<RuntimeTask>(store)) {
      if (task.id != task_id) continue;
      task.status = "cancelled";
      task.updated_at = now_millis();
      task.completed_at = now_millis();
      return {Json{{"kind", "runtime-task"}, {"success", true}}, true};
    }
    return {Json{{"error", "后台任务不存在"}, {"success", false}}, false};
  });
  if (cancelled.ok()) wake_scheduler(state);
  return cancelled;
}

Result<Json> archive_background_task(AppState& state, const std::string& task_id) {
  auto archived = change_store(state, [&](AppStore& store) -> StoreChange<Result<std::string>> {
    auto id = archive_job_execution(store, task_id);
    bool changed = id.ok();
    return {std::move(id), changed};
  });
  if (!archived.ok()) return Error{archived.error()};
  if (!archived->ok()) return Error{archived->error()};
  return Json{{"executionId", **archived}, {"success", true}};
}

}  // namespace zarvo
