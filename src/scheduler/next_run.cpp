// Next daily and weekly run times through the system's time zone database.
#include "scheduler/next_run.h"

#include <chrono>
#include <exception>

#include <date/tz.h>

#include "core/value_excerpt.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

// A week and a day cover every weekday and a skipped day.
constexpr int kSearchDays = 8;

// None for the system's own zone: an absent or empty name, or "local" in any
// letter case. Any other name is looked up exactly.
Result<const date::time_zone*> find_zone(const std::optional<std::string>& name) {
  std::string wanted = name ? trim_text(*name) : std::string();
  if (wanted.empty() || text_ascii_lower(wanted) == "local") {
    try {
      return date::current_zone();
    } catch (const std::exception&) {
      // A machine without a configured zone keeps UTC.
    }
    try {
      return date::locate_zone("UTC");
    } catch (const std::exception&) {
      return Error{"无法读取系统时区数据"};
    }
  }
  try {
    return date::locate_zone(wanted);
  } catch (const std::exception&) {
    return Error{"无法识别时区: " + value_excerpt(wanted)};
  }
}

bool names_a_zone(const std::optional<std::string>& name) {
  std::string wanted = name ? trim_text(*name) : std::string();
  return !wanted.empty() && text_ascii_lower(wanted) != "local";
}

// The instant of a local time: the first of two on a repeated hour, the
// change itself for a skipped one.
date::sys_time<milliseconds> instant_of(const date::time_zone* zone, date::local_time<minutes> local) {
  date::local_info info = zone->get_info(local);
  switch (info.result) {
    case date::local_info::unique:
    case date::local_info::ambiguous: return date::sys_time<milliseconds>{local.time_since_epoch() - info.first.offset};
    case date::local_info::nonexistent:
    default: return date::sys_time<milliseconds>{info.second.begin.time_since_epoch()};
  }
}

Result<int64_t> next_run(int hour, int minute, const std::array<bool, 7>& weekdays, int64_t now_ms,
                         const std::optional<std::string>& time_zone, const char* none_found) {
  ZARVO_TRY_ASSIGN(const date::time_zone* zone, find_zone(time_zone));
  try {
    date::sys_time<milliseconds> now{milliseconds{now_ms}};
    date::local_days today = date::floor<date::days>(zone->to_local(now));
    for (int k = 0; k < kSearchDays; ++k) {
      date::local_days day = today + date::days{k};
      if (!weekdays[date::weekday{day}.c_encoding()]) continue;
      date::sys_time<milliseconds> candidate = instant_of(zone, day + std::chrono::hours{hour} + minutes{minute});
      if (candidate > now) return candidate.time_since_epoch().count();
    }
  } catch (const std::exception& error) {
    return Error{std::string("本地时间无效：") + error.what()};
  }
  return Error{none_found};
}

bool valid_time_of_day(int hour, int minute) { return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59; }

}  // namespace

Result<int64_t> next_daily_run(int hour, int minute, int64_t now_ms, const std::optional<std::string>& time_zone) {
  if (!valid_time_of_day(hour, minute)) {
    ZARVO_TRY_STATUS(find_zone(time_zone));
    return Error{names_a_zone(time_zone) ? "时区调度时间无效" : "daily 时间字段无效"};
  }
  std::array<bool, 7> every_day;
  every_day.fill(true);
  return next_run(hour, minute, every_day, now_ms, time_zone, "无法计算下一次 daily 触发时间");
}

Result<int64_t> next_weekly_run(int hour, int minute, const std::array<bool, 7>& weekdays, int64_t now_ms,
                                const std::optional<std::string>& time_zone) {
  if (!valid_time_of_day(hour, minute)) {
    ZARVO_TRY_STATUS(find_zone(time_zone));
    bool any_day = false;
    for (bool flagged : weekdays) any_day = any_day || flagged;
    if (!any_day) return Error{"无法计算下一次 weekly 触发时间"};
    return Error{names_a_zone(time_zone) ? "时区调度时间无效" : "weekly 时间字段无效"};
  }
  return next_run(hour, minute, weekdays, now_ms, time_zone, "无法计算下一次 weekly 触发时间");
}

}  // namespace zarvo
