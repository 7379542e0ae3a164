// Progress reports: submitting one refreshes the reporting member, moves the
// task it is about (without the transition table), wraps a completion into a
// completion claim, releases the tasks that waited on a completed one, and
// keeps at most 200 reports per task, folding older ones into an archive entry
// on the task. The caller holds the store lock; nothing here locks, saves or
// emits.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/collab_records.h"

namespace zarvo {

struct AppStore;

Result<CollabProgressReportRecord> collab_submit_report(AppStore& store, const Json& payload);
std::vector<CollabProgressReportRecord> collab_list_reports(const AppStore& store, std::string_view session_id,
                                                            const std::optional<std::string>& task_id,
                                                            const std::optional<std::string>& member_id,
                                                            std::optional<int64_t> limit);
std::string member_status_for_report(std::string_view status);

inline constexpr size_t kReportsKeptPerTask = 200;

}  // namespace zarvo
