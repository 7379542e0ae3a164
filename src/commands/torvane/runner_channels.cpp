// The project list channel.
#include "commands/torvane/runner_channels.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "records/torvane_records.h"

namespace zarvo {

Result<Json> list_torvane_projects(AppState& state, const Json&) {
  return with_store(state, [](const AppStore& store) {
    std::vector<const TorvaneProjectRecord*> projects;
    for (const TorvaneProjectRecord& project : store_torvane_state(store).projects) projects.push_back(&project);
    std::stable_sort(projects.begin(), projects.end(),
                     [](const TorvaneProjectRecord* a, const TorvaneProjectRecord* b) {
                       return a->updated_at > b->updated_at;
                     });
    Json items = Json::array();
    for (const TorvaneProjectRecord* project : projects) items.push_back(record_to_value(*project));
    return Json{{"success", true}, {"items", std::move(items)}, {"count", static_cast<uint64_t>(projects.size())}};
  });
}

}  // namespace zarvo
