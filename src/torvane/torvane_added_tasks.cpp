#include "torvane/torvane_added_tasks.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "helpers/time_ids.h"
#include "records/torvane_records.h"
#include "scheduler/job_definitions.h"

namespace zarvo {

namespace {

template <class Task, class SwitchOff>
Result<Json> finish_added(AppState& state, std::vector<Task> TorvaneStateRecord::*list, bool enabled,
                          const std::string& task_id, SwitchOff&& switch_off) {
  auto finished = change_store(state, [&](AppStore& store) -> Result<Json> {
    std::vector<Task>& tasks = store_torvane_state(store).*list;
    auto found = std::find_if(tasks.begin(), tasks.end(), [&](const Task& task) { return task.id == task_id; });
    if (found != tasks.end() && !enabled) {
      found->enabled = false;
      switch_off(*found);
      found->updated_at = now_millis_text();
    }
    sync_job_definitions(store);
    if (found == tasks.end()) return Error{"任务创建成功但源记录不存在"};
    return record_to_value(*found);
  });
  if (!finished.ok()) return std::move(finished).take_error();
  return std::move(*finished);
}

}  // namespace

Result<Json> finish_added_scheduled_task(AppState& state, bool enabled, const std::string& task_id) {
  return finish_added(state, &TorvaneStateRecord::scheduled_tasks, enabled, task_id,
                      [](TorvaneScheduledTaskRecord&) {});
}

Result<Json> finish_added_long_cycle_task(AppState& state, bool enabled, const std::string& task_id) {
  return finish_added(state, &TorvaneStateRecord::long_cycle_tasks, enabled, task_id,
                      [](TorvaneLongCycleTaskRecord& task) { task.status = "paused"; });
}

}  // namespace zarvo
