// The store's work items as the channels read and change them: the listings
// (newest `updatedAt` first), the ready listing, the update of an item's texts
// and status, and the seeding of an empty list from the active space's files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/work_item_records.h"

namespace zarvo {

// What "work:update" may change; an unset field leaves the item's value.
struct WorkItemUpdateRequest {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> summary;
  std::optional<std::string> status;
};

// Copies in listing order: `updatedAt` compared byte by byte, greatest first
// (a text that extends another counts as greater); equal times keep their order.
std::vector<WorkItemRecord> work_items_in_listing_order(std::vector<WorkItemRecord> items);
// The items whose `effectiveStatus` is exactly "pending" or "ready", in order.
std::vector<WorkItemRecord> filter_ready_work_items(const std::vector<WorkItemRecord>& items);

// The first item with this id in its JSON form, or null.
Result<Json> get_work_item(const AppState& state, const std::string& id);
Result<Json> list_work_items(const AppState& state);
Result<Json> list_ready_work_items(const AppState& state);
// {"success": true, "item": ...} or {"success": false, "error": "工作项不存在"};
// a save follows in both cases.
Result<Json> update_work_item(AppState& state, const WorkItemUpdateRequest& request);

// Fills an empty store list from the active space's torvane folder, read
// without the store lock. The items read are dropped when an item arrived
// meanwhile; the runner state read is installed only over the initial one.
Status seed_work_items_from_workspace(AppState& state);

}  // namespace zarvo
