// Reading the work item files of a space.
#include "workspace/work_item_files.h"

#include <set>
#include <string>

#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "json/json_write.h"
#include "workspace/folder_fields.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

WorkItemRecord work_item_from_value(std::string file_name, const Json& v) {
  WorkItemRecord r;
  r.id = folder_text_or(v, {"id"}, file_name);
  r.title = folder_text_or(v, {"title"}, "未命名工作项");
  r.description = folder_text(v, {"description"});
  r.summary = folder_text(v, {"summary"});
  r.status = folder_text_or(v, {"status"}, "pending");
  // Without an effective status of its own an item goes by its status.
  r.effective_status =
      folder_text_or(v, {"effectiveStatus", "effective_status"}, folder_text_or(v, {"status"}, "pending"));
  r.priority = folder_integer(v, {"priority"}).value_or(0);
  r.type = folder_text_or(v, {"type"}, "task");
  r.blocked_by = folder_text_list(v, {"dependsOn", "blockedBy"});
  const Json& refs = folder_object(v, "refs");
  r.refs.project_ids = folder_text_list(refs, {"projectIds"});
  r.refs.session_ids = folder_text_list(refs, {"sessionIds"});
  r.refs.task_ids = folder_text_list(refs, {"taskIds"});
  r.metadata = folder_json(v, {"metadata"});
  const Json& s = folder_object(v, "schedule");
  r.schedule.mode = folder_text_or(s, {"mode"}, "none");
  r.schedule.interval_minutes = folder_integer(s, {"intervalMinutes", "interval_minutes"});
  r.schedule.time = folder_text(s, {"time"});
  r.schedule.weekdays = folder_integer_list(s, {"weekdays"});
  r.schedule.run_at = folder_text(s, {"runAt", "run_at"});
  r.schedule.next_run_at = folder_text(s, {"nextRunAt", "next_run_at"});
  r.schedule.completed_rounds = folder_integer(s, {"completedRounds", "completed_rounds"});
  r.schedule.total_rounds = folder_integer(s, {"totalRounds", "total_rounds"});
  r.created_at = folder_time(v, {"createdAt", "created_at"});
  r.updated_at = folder_time(v, {"updatedAt", "updated_at"});
  r.completed_at = folder_text(v, {"completedAt", "completed_at"});
  return r;
}

}  // namespace

std::vector<WorkItemRecord> load_work_items(const fs::path& torvane_dir) {
  return load_work_items(hold_folder_for_reads(torvane_dir));
}

std::vector<WorkItemRecord> load_work_items(const HeldFolder& torvane_dir) {
  std::vector<WorkItemRecord> items;
  const HeldFolder folder = held_subfolder(torvane_dir, "work-items");
  for (const FolderEntry& entry : held_plain_entries(folder)) {
    if (!is_json_file_entry(entry)) continue;
    auto value = read_json_beneath(folder, entry.name, kMaxSpaceCatalogBytes);
    if (!value) continue;
    items.push_back(work_item_from_value(utf8_lossy(entry.name), *value));
  }
  sort_by_text_descending(items, &WorkItemRecord::updated_at);
  // An id is one item: a file of an older name beside the one the app writes
  // (`<id>.json`) leaves the newer of the two.
  std::set<std::string> seen;
  std::erase_if(items, [&](const WorkItemRecord& item) { return !seen.insert(item.id).second; });
  return items;
}

Status write_work_item_file(const HeldFolder& torvane_dir, const WorkItemRecord& item) {
  // The slug of an id is one plain name: no "/" and no ".".
  return torvane_dir.write_file(fs::path("work-items") / (path_to_slug(item.id) + ".json"),
                                json_pretty_text(folder_file_value(record_to_value(item))));
}

}  // namespace zarvo
