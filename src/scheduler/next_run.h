// When a daily or weekly schedule fires next: the next moment after now at a
// local time of day, in a named time zone (the machine's own when none is
// named), across daylight-saving changes. A local time that a change skips
// fires at the change; one that a change repeats fires at its first
// occurrence only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"

namespace zarvo {

// Unix milliseconds. The zone is the system's own when none, an empty name or
// "local" (any letter case) is given; another name is looked up exactly, and
// one the system does not know fails with "无法识别时区: <name>". An hour
// above 23 or a minute above 59 fails with "daily 时间字段无效" in the
// system's zone and "时区调度时间无效" in a named one.
Result<int64_t> next_daily_run(int hour, int minute, int64_t now_ms, const std::optional<std::string>& time_zone);

// `weekdays[i]` flags day i (0 Sunday … 6 Saturday); "无法计算下一次 weekly
// 触发时间" when no day is flagged, else an invalid time as for a daily run
// ("weekly 时间字段无效" in the system's zone).
Result<int64_t> next_weekly_run(int hour, int minute, const std::array<bool, 7>& weekdays, int64_t now_ms,
                                const std::optional<std::string>& time_zone);

}  // namespace zarvo
