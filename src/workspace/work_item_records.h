// Work items: pieces of work done or to be done by the user or the agent,
// with their links and schedule. The schedule is data the item carries;
// nothing here evaluates it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

// The projects, chat sessions and tasks a work item belongs to.
struct WorkRefsRecord {
  std::vector<std::string> project_ids;
  std::vector<std::string> session_ids;
  std::vector<std::string> task_ids;

  bool operator==(const WorkRefsRecord&) const = default;

  static constexpr std::string_view record_name = "WorkRefsRecord";
  static constexpr auto record_fields() {
    return std::tuple{
        field("projectIds", &WorkRefsRecord::project_ids),
        field("sessionIds", &WorkRefsRecord::session_ids),
        field("taskIds", &WorkRefsRecord::task_ids),
    };
  }
};

struct WorkScheduleRecord {
  std::string mode = "none";  // an item without a schedule
  std::optional<int64_t> interval_minutes;
  std::optional<std::string> time;
  std::optional<std::vector<int64_t>> weekdays;
  std::optional<std::string> run_at;
  std::optional<std::string> next_run_at;
  std::optional<int64_t> completed_rounds;
  std::optional<int64_t> total_rounds;

  bool operator==(const WorkScheduleRecord&) const = default;

  static constexpr std::string_view record_name = "WorkScheduleRecord";
  static constexpr auto record_fields() {
    return std::tuple{
        field("mode", &WorkScheduleRecord::mode),
        field("intervalMinutes", &WorkScheduleRecord::interval_minutes),
        field("time", &WorkScheduleRecord::time),
        field("weekdays", &WorkScheduleRecord::weekdays),
        field("runAt", &WorkScheduleRecord::run_at),
        field("nextRunAt", &WorkScheduleRecord::next_run_at),
        field("completedRounds", &WorkScheduleRecord::completed_rounds),
        field("totalRounds", &WorkScheduleRecord::total_rounds),
    };
  }
};

struct WorkItemRecord {
  std::string id;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> summary;
  std::string status;
  // What the ready listing goes by; stored as held, never derived on writing.
  std::string effective_status;
  int64_t priority = 0;
  std::string type;
  std::vector<std::string> blocked_by;
  WorkRefsRecord refs;
  std::optional<Json> metadata;
  WorkScheduleRecord schedule;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> completed_at;

  bool operator==(const WorkItemRecord&) const = default;

  static constexpr std::string_view record_name = "WorkItemRecord";
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &WorkItemRecord::id),
        field("title", &WorkItemRecord::title),
        field("description", &WorkItemRecord::description),
        field("summary", &WorkItemRecord::summary),
        field("status", &WorkItemRecord::status),
        field("effectiveStatus", &WorkItemRecord::effective_status),
        field("priority", &WorkItemRecord::priority),
        field("type", &WorkItemRecord::type),
        field("blockedBy", &WorkItemRecord::blocked_by),
        field("refs", &WorkItemRecord::refs),
        field("metadata", &WorkItemRecord::metadata),
        field("schedule", &WorkItemRecord::schedule),
        field("createdAt", &WorkItemRecord::created_at),
        field("updatedAt", &WorkItemRecord::updated_at),
        field("completedAt", &WorkItemRecord::completed_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<WorkItemRecord>;

}  // namespace zarvo
