// The work item operations over the store, and the seeding from the space's files.
#include "workspace/work_items.h"

#include <algorithm>
#include <utility>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "helpers/time_ids.h"
#include "records/torvane_records.h"
#include "scheduler/job_definitions.h"
#include "scheduler/scheduler_loops.h"
#include "workspace/folder_fields.h"
#include "workspace/runner_state_file.h"
#include "workspace/work_item_files.h"

namespace zarvo {

namespace {

// The status rules: "pending" is listed as ready at once, and only "done"
// carries a completion time (an item moved out of "done" loses it).
void set_work_item_status(WorkItemRecord& item, const std::string& status, const std::string& now) {
  item.status = status;
  item.effective_status = status == "pending" ? "ready" : status;
  if (status == "done") {
    item.completed_at = now;
  } else {
    item.completed_at.reset();
  }
}

}  // namespace

std::vector<WorkItemRecord> work_items_in_listing_order(std::vector<WorkItemRecord> items) {
  sort_by_text_descending(items, &WorkItemRecord::updated_at);
  return items;
}

std::vector<WorkItemRecord> filter_ready_work_items(const std::vector<WorkItemRecord>& items) {
  std::vector<WorkItemRecord> out;
  for (const WorkItemRecord& item : items)
    if (item.effective_status == "pending" || item.effective_status == "ready") out.push_back(item);
  return out;
}

Result<Json> get_work_item(const AppState& state, const std::string& id) {
  return with_store(state, [&](const AppStore& store) -> Json {
    for (const WorkItemRecord& item : store_list<WorkItemRecord>(store))
      if (item.id == id) return record_to_value(item);
    return Json();
  });
}

Result<Json> list_work_items(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    return to_json_value(work_items_in_listing_order(store_list<WorkItemRecord>(store)));
  });
}

Result<Json> list_ready_work_items(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    return to_json_value(work_items_in_listing_order(filter_ready_work_items(store_list<WorkItemRecord>(store))));
  });
}

Result<Json> update_work_item(AppState& state, const WorkItemUpdateRequest& request) {
  // A miss still ends in the save step, as every change of the store does.
  return change_store(state, [&](AppStore& store) -> Json {
    auto& items = store_list<WorkItemRecord>(store);
    auto it =
        std::find_if(items.begin(), items.end(), [&](const WorkItemRecord& item) { return item.id == request.id; });
    if (it == items.end()) return Json{{"success", false}, {"error", "工作项不存在"}};
    std::string now = now_millis_text();
    if (request.title) it->title = *request.title;
    if (request.description) it->description = *request.description;
    if (request.summary) it->summary = *request.summary;
    if (request.status) set_work_item_status(*it, *request.status, now);
    it->updated_at = now;
    return Json{{"success", true}, {"item", record_to_value(*it)}};
  });
}

Status seed_work_items_from_workspace(AppState& state) {
  struct Seen {
    bool has_items = false;
    Json settings;
    std::string space_id;
  };
  ZARVO_TRY_ASSIGN(Seen seen, with_store(state, [](const AppStore& store) {
                     Seen s;
                     s.has_items = !store_list<WorkItemRecord>(store).empty();
                     if (!s.has_items) {
                       s.settings = store_settings(store);
                       s.space_id = store_active_space_id(store);
                     }
                     return s;
                   }));
  if (seen.has_items) return Status();
  ZARVO_TRY_ASSIGN(std::filesystem::path root, active_space_workspace_root(seen.settings, seen.space_id));

  std::vector<WorkItemRecord> items = load_work_items(root / "torvane");
  TorvaneStateRecord runner = load_background_runner_state(root / "torvane");

  auto applied = change_store(state, [&](AppStore& store) {
    auto& list = store_list<WorkItemRecord>(store);
    if (list.empty()) list = std::move(items);
    // The user's scheduled and long-cycle tasks live in the store alone: the
    // folder's state only takes the place of the untouched initial one.
    TorvaneStateRecord& stored = store_torvane_state(store);
    if (stored == default_torvane_state()) stored = std::move(runner);
    sync_job_definitions(store);
    return true;
  });
  if (!applied.ok()) return std::move(applied).take_error();
  // The tasks may have brought due runs with them.
  wake_scheduler(state);
  return Status();
}

}  // namespace zarvo
