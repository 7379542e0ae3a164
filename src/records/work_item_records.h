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
  template <class Self = WorkRefsRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("projectIds", &Self::project_ids),
        field("sessionIds", &Self::session_ids),
        field("taskIds", &Self::task_ids),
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
  template <class Self = WorkScheduleRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("mode", &Self::mode),
        field("intervalMinutes", &Self::interval_minutes),
        field("time", &Self::time),
        field("weekdays", &Self::weekdays),
        field("runAt", &Self::run_at),
        field("nextRunAt", &Self::next_run_at),
        field("completedRounds", &Self::completed_rounds),
        field("totalRounds", &Self::total_rounds),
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
  template <class Self = WorkItemRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("title", &Self::title),
        field("description", &Self::description),
        field("summary", &Self::summary),
        field("status", &Self::status),
        field("effectiveStatus", &Self::effective_status),
        field("priority", &Self::priority),
        field("type", &Self::type),
        field("blockedBy", &Self::blocked_by),
        field("refs", &Self::refs),
        field("metadata", &Self::metadata),
        field("schedule", &Self::schedule),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
        field("completedAt", &Self::completed_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<WorkItemRecord>;

}  // namespace zarvo
