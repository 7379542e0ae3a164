// The next run time of a scheduled task.
#include "scheduler/scheduled_task_next_run.h"

#include <array>

#include "helpers/error_text.h"
#include "helpers/text_basics.h"
#include "scheduler/next_run.h"

namespace zarvo {

namespace {

constexpr int64_t kMinuteMs = 60'000;
constexpr int64_t kHourMs = 3'600'000;

std::optional<int> two_digit_number(std::string_view text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Saturating, so an absurd interval cannot wrap into the past.
int64_t add_saturating(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? INT64_MAX : INT64_MIN;
  return out;
}

int64_t interval_ms(int64_t minutes) {
  int64_t out = 0;
  if (__builtin_mul_overflow(minutes, kMinuteMs, &out)) return INT64_MAX;
  return out;
}

}  // namespace

std::optional<std::pair<int, int>> parse_time_of_day(const std::string& text) {
  std::string_view trimmed = trim_view(text);
  size_t colon = trimmed.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::optional<int> hour = two_digit_number(trimmed.substr(0, colon));
  std::optional<int> minute = two_digit_number(trimmed.substr(colon + 1));
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  return std::pair{*hour, *minute};
}

std::optional<std::string> next_scheduled_task_run(const TorvaneScheduledTaskRecord& task, int64_t now_ms,
                                                   const std::optional<std::string>& time_zone) {
  if (task.mode == "once") {
    std::optional<int64_t> run_at = parse_optional_i64(task.run_at);
    if (run_at && *run_at > now_ms) return std::to_string(*run_at);
    return std::nullopt;
  }
  if (task.mode == "daily" || task.mode == "weekly") {
    std::optional<std::pair<int, int>> time = task.time ? parse_time_of_day(*task.time) : std::nullopt;
    if (!time) return std::nullopt;
    Result<int64_t> next = Error{""};
    if (task.mode == "daily") {
      next = next_daily_run(time->first, time->second, now_ms, time_zone);
    } else {
      std::array<bool, 7> flags{};
      if (task.weekdays) {
        for (int64_t day : *task.weekdays) flags[static_cast<size_t>(((day % 7) + 7) % 7)] = true;
      } else {
        flags[1] = true;
      }
      next = next_weekly_run(time->first, time->second, flags, now_ms, time_zone);
    }
    if (!next.ok()) return std::nullopt;
    return std::to_string(*next);
  }
  if (task.mode == "interval") {
    int64_t minutes = task.interval_minutes ? std::max<int64_t>(*task.interval_minutes, 1) : 60;
    return std::to_string(add_saturating(now_ms, interval_ms(minutes)));
  }
  return std::to_string(add_saturating(now_ms, kHourMs));
}

}  // namespace zarvo
