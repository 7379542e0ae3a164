#include "collab/collab_entries.h"

#include <algorithm>

namespace zarvo {
namespace {

bool names_task(const Json& entry, std::string_view task_id) {
  if (!entry.is_object()) return false;
  auto it = entry.find("taskId");
  return it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == task_id;
}

}  // namespace

void remove_entries_for_task_id(std::vector<Json>& entries, std::string_view task_id) {
  std::erase_if(entries, [&](const Json& entry) { return names_task(entry, task_id); });
}

void remove_entries_for_task_id(Json& entries, std::string_view task_id) {
  if (!entries.is_array()) return;
  auto& items = entries.get_ref<Json::array_t&>();
  std::erase_if(items, [&](const Json& entry) { return names_task(entry, task_id); });
}

void remove_entries_for_task(std::vector<Json>& entries, const CollabTaskRecord& task) {
  remove_entries_for_task_id(entries, task.id);
}

void remove_entries_for_task(Json& entries, const CollabTaskRecord& task) {
  remove_entries_for_task_id(entries, task.id);
}

bool is_report_archive(const Json& entry) {
  if (!entry.is_object()) return false;
  auto it = entry.find("kind");
  return it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == "collab-report-archive";
}

void keep_report_archives(const std::vector<Json>& current, std::vector<Json>& next) {
  std::vector<Json> kept;
  for (const auto& entry : current) {
    if (!is_report_archive(entry)) continue;
    if (std::find(next.begin(), next.end(), entry) == next.end()) kept.push_back(entry);
  }
  if (kept.empty()) return;
  next.insert(next.begin(), kept.begin(), kept.end());
}

Json report_archive_summaries(const std::vector<CollabProgressReportRecord>& reports,
                              const std::unordered_set<std::string>& ids) {
  Json out = Json::array();
  for (const auto& report : reports) {
    if (!ids.contains(report.id)) continue;
    out.push_back(Json{{"id", report.id},
                       {"reportType", report.report_type},
                       {"status", report.status},
                       {"summary", report.summary},
                       {"createdAt", report.created_at}});
  }
  return out;
}

}  // namespace zarvo
