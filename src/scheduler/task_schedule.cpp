// Task schedules from cron texts, one-off times and modes.
#include "scheduler/task_schedule.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "helpers/text_basics.h"
#include "helpers/time_texts.h"
#include "scheduler/next_run.h"

namespace zarvo {
namespace {

constexpr int64_t kMinuteMs = 60'000;


// The next-run helpers take int: anything above 99 is as invalid as 24 or 60.
int clamp_time_field(uint32_t value) { return static_cast<int>(std::min<uint32_t>(value, 99)); }

// An optional "+", then digits only, within 32 bits.
std::optional<uint32_t> parse_unsigned32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::optional<int64_t> scaled_minutes(std::string_view digits, int64_t factor) {
  auto value = parse_signed_decimal(digits);
  if (!value) return std::nullopt;
  int64_t minutes = 0;
  if (__builtin_mul_overflow(*value, factor, &minutes)) return std::nullopt;
  return minutes;
}

Result<TaskSchedule> every_schedule(std::string_view rest) {
  std::string r = text_ascii_lower(trim_view(rest));
  const std::string_view view = r;
  struct Unit {
    char suffix;
    int64_t factor;
    const char* error;
  };
  static constexpr Unit kUnits[] = {{'d', 1440, "天间隔不是有效数字"},
                                    {'h', 60, "小时间隔不是有效数字"},
                                    {'m', 1, "分钟间隔不是有效数字"}};
  if (view.empty()) return Error{"interval 仅支持纯分钟数字或 Xm/Xh/Xd"};
  for (const Unit& unit : kUnits) {
    if (view.back() != unit.suffix) continue;
    auto minutes = scaled_minutes(view.substr(0, view.size() - 1), unit.factor);
    if (!minutes) return Error{unit.error};
    return TaskSchedule{IntervalSchedule{*minutes}};
  }
  auto minutes = parse_signed_decimal(view);
  if (!minutes) return Error{"interval 仅支持纯分钟数字或 Xm/Xh/Xd"};
  return TaskSchedule{IntervalSchedule{*minutes}};
}

Result<TaskSchedule> cron_schedule(const std::string& cron, bool long_cycle, int64_t now_ms) {
  const std::string_view t = trim_view(cron);
  if (t.size() > 6 && t.starts_with("@every ")) return every_schedule(t.substr(7));
  if (t.size() >= 6 && t.starts_with("@once ")) {
    auto at = parse_int_text(t.substr(6));
    if (!at) return Error{"@once 需要 RFC3339 或毫秒时间戳"};
    return TaskSchedule{OnceSchedule{*at}};
  }
  const auto fields = split_ascii_words(t);
  if (fields.size() != 5) return Error{"cron 仅支持标准 5 段表达式，或 @every / @once 扩展语法"};
  if (fields[2] != "*" || fields[3] != "*") return Error{"当前仅支持 */N * * * *、M H * * *、M H * * D 这三类 cron"};
  if (fields[0].starts_with("*/") && fields[1] == "*" && fields[4] == "*") {
    auto minutes = parse_signed_decimal(fields[0].substr(2));
    if (!minutes) return Error{"cron interval 需要是数字分钟"};
    return TaskSchedule{IntervalSchedule{*minutes}};
  }
  auto minute = parse_unsigned32(fields[0]);
  if (!minute) return Error{"cron 的分钟必须是 0-59 整数"};
  auto hour = parse_unsigned32(fields[1]);
  if (!hour) return Error{"cron 的小时必须是 0-23 整数"};
  if (long_cycle) {
    // A long-cycle task runs in rounds: the time of day only sets how long
    // the first wait is, in whole minutes, at least five.
    ZARVO_TRY_ASSIGN(int64_t next, next_run_of_schedule(DailySchedule{*hour, *minute}, now_ms));
    return TaskSchedule{IntervalSchedule{std::max<int64_t>((next - now_ms) / kMinuteMs, 5)}};
  }
  if (fields[4] == "*") return TaskSchedule{DailySchedule{*hour, *minute}};
  ZARVO_TRY_ASSIGN(WeekdaySet days, parse_cron_weekdays(std::string(fields[4])));
  return TaskSchedule{WeeklySchedule{*hour, *minute, days}};
}

// "H:M" with one or two digits each, hour 0–23, minute 0–59, nothing else.
std::optional<std::pair<uint32_t, uint32_t>> parse_time_of_day(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view digits) -> std::optional<uint32_t> {
    if (digits.empty() || digits.size() > 2) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
  };
  auto hour = number(text.substr(0, colon));
  auto minute = number(text.substr(colon + 1));
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  return std::pair{*hour, *minute};
}

Result<TaskSchedule> mode_schedule(const TaskIntentSchema& intent, bool long_cycle) {
  const std::string mode = text_ascii_lower(trim_view(intent.mode.value_or(long_cycle ? "interval" : "daily")));
  if (mode == "once") return Error{"一次性任务需要 runAt"};
  if (mode == "interval")
    return TaskSchedule{IntervalSchedule{intent.interval_minutes.value_or(long_cycle ? 720 : 60)}};
  if (mode != "daily" && mode != "weekly") return Error{"不支持的调度模式: " + mode};
  auto time = parse_time_of_day(trim_view(intent.time.value_or("09:00")));
  if (!time) return Error{"time 需要 HH:MM 格式"};
  if (mode == "daily") return TaskSchedule{DailySchedule{time->first, time->second}};
  WeekdaySet days{};
  for (int64_t day : intent.weekdays.value_or(std::vector<int64_t>{1}))
    days[static_cast<size_t>(((day % 7) + 7) % 7)] = true;
  return TaskSchedule{WeeklySchedule{time->first, time->second, days}};
}

std::string two_digits(uint32_t value) {
  std::string out = std::to_string(value);
  return out.size() < 2 ? "0" + out : out;
}

std::string time_of_day_text(uint32_t hour, uint32_t minute) { return two_digits(hour) + ":" + two_digits(minute); }

Result<int64_t> interval_due(int64_t minutes, int64_t now_ms) {
  int64_t wait = 0;
  int64_t due = 0;
  if (__builtin_mul_overflow(std::max<int64_t>(minutes, 1), kMinuteMs, &wait) ||
      __builtin_add_overflow(now_ms, wait, &due)) {
    return Error{"无法计算下一次 interval 触发时间"};
  }
  return due;
}

// The normalised schedule's fields and first run; the kind, progression and
// policy are filled by the caller.
Status fill_schedule_fields(const TaskSchedule& schedule, const TaskIntentSchema& intent, int64_t now_ms,
                            NormalizedTaskSpec& spec) {
  if (const auto* interval = std::get_if<IntervalSchedule>(&schedule)) {
    ZARVO_TRY_ASSIGN(int64_t due, interval_due(interval->minutes, now_ms));
    spec.mode = "interval";
    spec.interval_minutes = interval->minutes;
    spec.next_due_at = std::to_string(due);
    spec.preview_label = "每 " + std::to_string(interval->minutes) + " 分钟";
    spec.frequency_minutes = interval->minutes;
  } else if (const auto* daily = std::get_if<DailySchedule>(&schedule)) {
    ZARVO_TRY_ASSIGN(int64_t due, next_daily_run(clamp_time_field(daily->hour), clamp_time_field(daily->minute), now_ms,
                                                 intent.timezone));
    spec.mode = "daily";
    spec.time = time_of_day_text(daily->hour, daily->minute);
    spec.next_due_at = std::to_string(due);
    spec.preview_label = "每天 " + *spec.time;
    spec.frequency_minutes = 1440;
  } else if (const auto* weekly = std::get_if<WeeklySchedule>(&schedule)) {
    ZARVO_TRY_ASSIGN(int64_t due, next_weekly_run(clamp_time_field(weekly->hour), clamp_time_field(weekly->minute),
                                                  weekly->weekdays, now_ms, intent.timezone));
    std::vector<int64_t> days;
    std::string listed;
    for (size_t day = 0; day < weekly->weekdays.size(); ++day) {
      if (!weekly->weekdays[day]) continue;
      if (!days.empty()) listed += ", ";
      days.push_back(static_cast<int64_t>(day));
      listed += std::to_string(day);
    }
    spec.mode = "weekly";
    spec.time = time_of_day_text(weekly->hour, weekly->minute);
    spec.weekdays = std::move(days);
    spec.next_due_at = std::to_string(due);
    spec.preview_label = "每周 [" + listed + "] " + *spec.time;
    spec.frequency_minutes = 10080;
  } else {
    const auto& once = std::get<OnceSchedule>(schedule);
    spec.mode = "once";
    spec.run_at = std::to_string(once.at_ms);
    spec.next_due_at = *spec.run_at;
    spec.preview_label = "单次执行";
  }
  return ok_status();
}

}  // namespace

Result<int64_t> next_run_of_schedule(const TaskSchedule& schedule, int64_t now_ms) {
  if (const auto* interval = std::get_if<IntervalSchedule>(&schedule)) return interval_due(interval->minutes, now_ms);
  if (const auto* daily = std::get_if<DailySchedule>(&schedule)) {
    return next_daily_run(clamp_time_field(daily->hour), clamp_time_field(daily->minute), now_ms, std::nullopt);
  }
  if (const auto* weekly = std::get_if<WeeklySchedule>(&schedule)) {
    return next_weekly_run(clamp_time_field(weekly->hour), clamp_time_field(weekly->minute), weekly->weekdays, now_ms,
                           std::nullopt);
  }
  return std::get<OnceSchedule>(schedule).at_ms;
}

Result<WeekdaySet> parse_cron_weekdays(const std::string& field) {
  static constexpr std::string_view kNames[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  WeekdaySet days{};
  size_t start = 0;
  while (true) {
    const size_t comma = field.find(',', start);
    const std::string part = text_ascii_lower(trim_view(
        std::string_view(field).substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    bool known = false;
    if (part.size() == 1 && part[0] >= '0' && part[0] <= '7') {
      days[static_cast<size_t>((part[0] - '0') % 7)] = true;
      known = true;
    }
    for (size_t day = 0; !known && day < 7; ++day) {
      if (part == kNames[day]) {
        days[day] = true;
        known = true;
      }
    }
    if (!known) return Error{"无法识别的 weekday: " + part};
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return days;
}

std::string normalize_missed_run_policy(const std::optional<std::string>& policy) {
  const std::string word = text_ascii_lower(trim_view(policy.value_or("single")));
  return word == "drop" || word == "catchup" ? word : "single";
}

Result<NormalizedTaskSchedule> normalize_task_schedule(const TaskIntentSchema& intent, int64_t now_ms) {
  const bool long_cycle = text_ascii_lower(trim_view(intent.kind)) == "long_cycle" ||
                          text_ascii_lower(trim_view(intent.action_type)) == "long_cycle";
  Result<TaskSchedule> schedule =
      intent.cron ? cron_schedule(*intent.cron, long_cycle, now_ms) : intent.run_at ? [&]() -> Result<TaskSchedule> {
    auto at = parse_int_text(*intent.run_at);
    if (!at) return Error{"runAt 不是有效的时间戳或 RFC3339 时间"};
    return TaskSchedule{OnceSchedule{*at}};
  }()
      : mode_schedule(intent, long_cycle);
  if (!schedule.ok()) return std::move(schedule).take_error();
  NormalizedTaskSchedule out{long_cycle ? "long_cycle" : "scheduled", *schedule, {}};
  NormalizedTaskSpec& spec = out.spec;
  ZARVO_TRY_STATUS(fill_schedule_fields(out.schedule, intent, now_ms, spec));
  spec.kind = out.task_kind;
  const bool rounds = long_cycle && std::holds_alternative<IntervalSchedule>(out.schedule);
  spec.progression_kind = rounds ? "multi_round" : "single_run";
  if (rounds) spec.total_rounds = std::max<int64_t>(intent.total_rounds.value_or(12), 1);
  spec.missed_run_policy = normalize_missed_run_policy(intent.missed_run_policy);
  return out;
}

}  // namespace zarvo
