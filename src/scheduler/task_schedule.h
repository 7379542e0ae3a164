// A task intent's schedule, however it is stated (a five-field cron text of
// three shapes, "@every …", "@once …", a one-off `runAt`, or a mode with a
// time, weekdays or an interval), reduced to one schedule with its first run
// and the normalised fields a preview shows. Error texts are shown to the
// user as they stand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/result.h"
#include "scheduler/task_policy_records.h"

namespace zarvo {

using WeekdaySet = std::array<bool, 7>;  // 0 Sunday … 6 Saturday

struct IntervalSchedule {
  int64_t minutes = 0;
};
struct DailySchedule {
  uint32_t hour = 0;
  uint32_t minute = 0;
};
struct WeeklySchedule {
  uint32_t hour = 0;
  uint32_t minute = 0;
  WeekdaySet weekdays{};
};
struct OnceSchedule {
  int64_t at_ms = 0;
};
using TaskSchedule = std::variant<IntervalSchedule, DailySchedule, WeeklySchedule, OnceSchedule>;

// The next run in the system's zone: an interval of n minutes runs at now
// plus n minutes (at least one), a one-off run at its instant even when that
// has passed.
Result<int64_t> next_run_of_schedule(const TaskSchedule& schedule, int64_t now_ms);

// The fifth cron field: comma-separated days "0"–"7" (0 and 7 Sunday) or
// "sun" … "sat", any letter case; "无法识别的 weekday: <part>" otherwise.
Result<WeekdaySet> parse_cron_weekdays(const std::string& field);

// "drop" or "catchup" (trimmed, any letter case); anything else "single".
std::string normalize_missed_run_policy(const std::optional<std::string>& policy);

struct NormalizedTaskSchedule {
  std::string task_kind;  // "scheduled" or "long_cycle"
  TaskSchedule schedule;
  NormalizedTaskSpec spec;
};

// A `cron` text (even blank) decides alone; else `runAt`; else the mode.
Result<NormalizedTaskSchedule> normalize_task_schedule(const TaskIntentSchema& intent, int64_t now_ms);

}  // namespace zarvo
