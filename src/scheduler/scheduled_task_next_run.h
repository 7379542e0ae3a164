// The next run of a torvane scheduled task by its mode: once at `runAt`,
// daily or weekly at `time`, or every `intervalMinutes`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/torvane_records.h"

namespace zarvo {

// Decimal Unix milliseconds, or none. Never fails: a task that cannot be
// planned has no next run, an unknown mode runs again in an hour.
std::optional<std::string> next_scheduled_task_run(const TorvaneScheduledTaskRecord& task, int64_t now_ms,
                                                   const std::optional<std::string>& time_zone);

// "HH:MM" (one or two digits each) trimmed; none for anything else or an
// hour above 23 or a minute above 59.
std::optional<std::pair<int, int>> parse_time_of_day(const std::string& text);

}  // namespace zarvo
