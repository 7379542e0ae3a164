// Completed work items for generated media, automation runs and runtime work.
#include "helpers/work_item.h"

#include <algorithm>
#include <utility>

#include "helpers/time_ids.h"

namespace zarvo {

WorkItemRecord new_work_item_record(std::string kind, std::string title, std::optional<std::string> summary,
                                    std::optional<std::string> description, Json metadata, int64_t priority) {
  WorkItemRecord item;
  item.id = make_id("work");
  item.title = std::move(title);
  item.description = std::move(description);
  item.summary = std::move(summary);
  item.status = "done";
  item.effective_status = "done";
  item.priority = priority;
  item.type = std::move(kind);
  item.metadata = std::move(metadata);
  item.created_at = now_millis_text();
  item.updated_at = item.created_at;
  item.completed_at = item.created_at;
  return item;
}

}  // namespace zarvo
