// Small operations over the JSON entry lists that collaboration records keep:
// removing a task's entries from a list, and the summaries that a task's
// report archive keeps of the reports it takes out of the store.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "json/json_write.h"
#include "records/collab_records.h"

namespace zarvo {

// Removes every element that is an object whose "taskId" is a string equal to
// `task_id`; every other element, whatever its shape, stays in its order.
void remove_entries_for_task_id(std::vector<Json>& entries, std::string_view task_id);
void remove_entries_for_task_id(Json& entries, std::string_view task_id);
// The same with the task's id.
void remove_entries_for_task(std::vector<Json>& entries, const CollabTaskRecord& task);
void remove_entries_for_task(Json& entries, const CollabTaskRecord& task);

// The task's "collab-report-archive" entries of `current` that `next` lacks,
// put in front of `next` in their order, so replacing a task's artifacts never
// loses the summaries of its archived reports.
void keep_report_archives(const std::vector<Json>& current, std::vector<Json>& next);
bool is_report_archive(const Json& entry);

// In list order, the summary of every report whose id is in `ids`: its "id",
// "reportType", "status", "summary" and "createdAt"; other reports are passed
// over.
Json report_archive_summaries(const std::vector<CollabProgressReportRecord>& reports,
                              const std::unordered_set<std::string>& ids);

}  // namespace zarvo
