// Task schedules from cron texts, "@every"/"@once", one-off times and modes,
// with their first run and the normalised fields a preview shows.
#include "scheduler/task_schedule.h"

#include <gtest/gtest.h>

#include "scheduler/next_run.h"

namespace zarvo {
namespace {

// 2026-03-07 12:00:00 UTC, a Saturday.
constexpr int64_t kSaturdayNoonUtc = 1772884800000;
constexpr int64_t kMinute = 60'000;
constexpr int64_t kHour = 60 * kMinute;

TaskIntentSchema cron_intent(std::string cron, std::string kind = "") {
  TaskIntentSchema intent;
  intent.cron = std::move(cron);
  intent.kind = std::move(kind);
  intent.timezone = "UTC";
  return intent;
}

TEST(TaskSchedule, CronShapes) {
  const int64_t now = kSaturdayNoonUtc;
  struct Case {
    std::string cron;
    std::string mode;
    std::optional<int64_t> interval;
    std::optional<std::string> time;
    std::optional<std::vector<int64_t>> weekdays;
    std::string label;
    std::optional<int64_t> frequency;
    int64_t next_due;
  };
  const Case cases[] = {
      {"*/15 * * * *", "interval", 15, std::nullopt, std::nullopt, "每 15 分钟", 15, now + 15 * kMinute},
      {"  30 8 * * *  ", "daily", std::nullopt, "08:30", std::nullopt, "每天 08:30", 1440,
       now + 20 * kHour + 30 * kMinute},
      {"0 9 * * 1,3,5", "weekly", std::nullopt, "09:00", std::vector<int64_t>{1, 3, 5}, "每周 [1, 3, 5] 09:00", 10080,
       now + 45 * kHour},
      {"0 9 * * MON,wed", "weekly", std::nullopt, "09:00", std::vector<int64_t>{1, 3}, "每周 [1, 3] 09:00", 10080,
       now + 45 * kHour},
      {"0 9 * * 7,sun,0", "weekly", std::nullopt, "09:00", std::vector<int64_t>{0}, "每周 [0] 09:00", 10080,
       now + 21 * kHour},
      {"@every 2h", "interval", 120, std::nullopt, std::nullopt, "每 120 分钟", 120, now + 120 * kMinute},
      {"@every 1d", "interval", 1440, std::nullopt, std::nullopt, "每 1440 分钟", 1440, now + 1440 * kMinute},
      {"@every 45", "interval", 45, std::nullopt, std::nullopt, "每 45 分钟", 45, now + 45 * kMinute},
      {"@every 10M", "interval", 10, std::nullopt, std::nullopt, "每 10 分钟", 10, now + 10 * kMinute},
      // Zero and negative intervals pass here (the policy rejects them); the
      // first run is still a minute away.
      {"@every 0", "interval", 0, std::nullopt, std::nullopt, "每 0 分钟", 0, now + kMinute},
      {"*/-3 * * * *", "interval", -3, std::nullopt, std::nullopt, "每 -3 分钟", -3, now + kMinute},
  };
  for (const Case& c : cases) {
    auto result = normalize_task_schedule(cron_intent(c.cron), now);
    ASSERT_TRUE(result.ok()) << c.cron << ": " << result.error();
    const NormalizedTaskSpec& spec = result->spec;
    EXPECT_EQ(result->task_kind, "scheduled") << c.cron;
    EXPECT_EQ(spec.kind, "scheduled") << c.cron;
    EXPECT_EQ(spec.mode, c.mode) << c.cron;
    EXPECT_EQ(spec.interval_minutes, c.interval) << c.cron;
    EXPECT_EQ(spec.time, c.time) << c.cron;
    EXPECT_EQ(spec.weekdays, c.weekdays) << c.cron;
    EXPECT_EQ(spec.preview_label, c.label) << c.cron;
    EXPECT_EQ(spec.frequency_minutes, c.frequency) << c.cron;
    EXPECT_EQ(spec.next_due_at, std::to_string(c.next_due)) << c.cron;
    EXPECT_FALSE(spec.run_at.has_value()) << c.cron;
    EXPECT_EQ(spec.progression_kind, "single_run") << c.cron;
    EXPECT_FALSE(spec.total_rounds.has_value()) << c.cron;
    EXPECT_EQ(spec.missed_run_policy, "single") << c.cron;
  }
}

TEST(TaskSchedule, CronErrors) {
  struct Case {
    std::string cron;
    std::optional<std::string> timezone;
    std::string error;
  };
  const std::string shapes = "当前仅支持 */N * * * *、M H * * *、M H * * D 这三类 cron";
  const std::string five = "cron 仅支持标准 5 段表达式，或 @every / @once 扩展语法";
  const std::string every = "interval 仅支持纯分钟数字或 Xm/Xh/Xd";
  const Case cases[] = {
      {"0 9 1 * *", "UTC", shapes},
      {"0 9 * 1 *", "UTC", shapes},
      {"0 9 * *", "UTC", five},
      {"", "UTC", five},
      {"   ", "UTC", five},
      {"@Every 2h", "UTC", five},
      {"@every", "UTC", five},
      {"0 9 * * 1-5", "UTC", "无法识别的 weekday: 1-5"},
      {"0 9 * * Monday", "UTC", "无法识别的 weekday: monday"},
      {"0 9 * * 1,", "UTC", "无法识别的 weekday: "},
      {"0 9 * * 8", "UTC", "无法识别的 weekday: 8"},
      {"-5 9 * * *", "UTC", "cron 的分钟必须是 0-59 整数"},
      {"0 x * * *", "UTC", "cron 的小时必须是 0-23 整数"},
      {"*/5 9 * * *", "UTC", "cron 的分钟必须是 0-59 整数"},
      {"*/x * * * *", "UTC", "cron interval 需要是数字分钟"},
      {"75 9 * * *", std::nullopt, "daily 时间字段无效"},
      {"75 9 * * *", "UTC", "时区调度时间无效"},
      {"0 4294967295 * * *", "UTC", "时区调度时间无效"},
      {"0 4294967296 * * *", "UTC", "cron 的小时必须是 0-23 整数"},
      {"0 25 * * 1", std::nullopt, "weekly 时间字段无效"},
      {"0 9 * * *", "asia/shanghai", "无法识别时区: asia/shanghai"},
      {"@every 1.5h", "UTC", "小时间隔不是有效数字"},
      {"@every xd", "UTC", "天间隔不是有效数字"},
      {"@every m", "UTC", "分钟间隔不是有效数字"},
      {"@every 30s", "UTC", every},
      {"@every  ", "UTC", five},
      {"@every 9999999999999999d", "UTC", "天间隔不是有效数字"},
      {"@once 12345", "UTC", "@once 需要 RFC3339 或毫秒时间戳"},
      {"@once tomorrow", "UTC", "@once 需要 RFC3339 或毫秒时间戳"},
  };
  for (const Case& c : cases) {
    TaskIntentSchema intent = cron_intent(c.cron);
    intent.timezone = c.timezone;
    auto result = normalize_task_schedule(intent, kSaturdayNoonUtc);
    ASSERT_FALSE(result.ok()) << c.cron;
    EXPECT_EQ(result.error(), c.error) << c.cron;
  }
}

TEST(TaskSchedule, OneOffTimes) {
  const int64_t at = 1'772'900'000'000;
  const std::vector<std::string> texts{"@once 1772900000000", "@once 1772900000", "@once   1772900000000 ",
                                       "@once 2026-03-07T16:13:20Z", "@once 2026-03-08T00:13:20+08:00"};
  for (const std::string& text : texts) {
    auto result = normalize_task_schedule(cron_intent(text), kSaturdayNoonUtc);
    ASSERT_TRUE(result.ok()) << text << ": " << result.error();
    EXPECT_EQ(result->spec.mode, "once") << text;
    EXPECT_EQ(result->spec.run_at, std::to_string(at)) << text;
    EXPECT_EQ(result->spec.next_due_at, std::to_string(at)) << text;
    EXPECT_EQ(result->spec.preview_label, "单次执行") << text;
    EXPECT_FALSE(result->spec.frequency_minutes.has_value()) << text;
  }
  // A past runAt is taken as it is; a cron text, even blank, decides over it.
  TaskIntentSchema past;
  past.run_at = std::to_string(kSaturdayNoonUtc - kHour);
  auto result = normalize_task_schedule(past, kSaturdayNoonUtc);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->spec.next_due_at, std::to_string(kSaturdayNoonUtc - kHour));
  past.cron = "";
  EXPECT_EQ(normalize_task_schedule(past, kSaturdayNoonUtc).error(),
            "cron 仅支持标准 5 段表达式，或 @every / @once 扩展语法");
  TaskIntentSchema bad;
  bad.run_at = "12345";
  bad.mode = "daily";
  EXPECT_EQ(normalize_task_schedule(bad, kSaturdayNoonUtc).error(), "runAt 不是有效的时间戳或 RFC3339 时间");
}

TEST(TaskSchedule, Modes) {
  const int64_t now = kSaturdayNoonUtc;
  auto with = [](auto&& fill) {
    TaskIntentSchema intent;
    intent.timezone = "UTC";
    fill(intent);
    return intent;
  };
  struct Case {
    const char* name;
    TaskIntentSchema intent;
    std::string label;  // or the error
    bool ok = true;
  };
  const std::vector<Case> cases{
      {"scheduled default", with([](auto&) {}), "每天 09:00"},
      {"daily 9:5", with([](auto& i) { i.mode = "daily", i.time = " 9:5 "; }), "每天 09:05"},
      {"daily seconds", with([](auto& i) { i.mode = "daily", i.time = "09:00:00"; }), "time 需要 HH:MM 格式", false},
      {"daily 24:00", with([](auto& i) { i.mode = "daily", i.time = "24:00"; }), "time 需要 HH:MM 格式", false},
      {"daily 123:00", with([](auto& i) { i.time = "123:00"; }), "time 需要 HH:MM 格式", false},
      {"Weekly", with([](auto& i) { i.mode = " Weekly "; }), "每周 [1] 09:00"},
      {"weekly 7 0 8", with([](auto& i) {
         i.mode = "weekly", i.weekdays = std::vector<int64_t>{7, 0, 8};
       }),
       "每周 [0, 1] 09:00"},
      {"weekly -1", with([](auto& i) { i.mode = "weekly", i.weekdays = std::vector<int64_t>{-1}; }), "每周 [6] 09:00"},
      {"weekly none", with([](auto& i) { i.mode = "weekly", i.weekdays = std::vector<int64_t>{}; }),
       "无法计算下一次 weekly 触发时间", false},
      {"interval default", with([](auto& i) { i.mode = "interval"; }), "每 60 分钟"},
      {"interval 0", with([](auto& i) { i.mode = "interval", i.interval_minutes = 0; }), "每 0 分钟"},
      {"once", with([](auto& i) { i.mode = "once"; }), "一次性任务需要 runAt", false},
      {"hourly", with([](auto& i) { i.mode = " Hourly"; }), "不支持的调度模式: hourly", false},
  };
  for (const Case& c : cases) {
    auto result = normalize_task_schedule(c.intent, now);
    if (!c.ok) {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error(), c.label) << c.name;
      continue;
    }
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
    EXPECT_EQ(result->spec.preview_label, c.label) << c.name;
  }
}

TEST(TaskSchedule, LongCycleTasks) {
  TaskIntentSchema plain;
  plain.kind = " Long_Cycle ";
  auto result = normalize_task_schedule(plain, kSaturdayNoonUtc);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->task_kind, "long_cycle");
  EXPECT_EQ(result->spec.kind, "long_cycle");
  EXPECT_EQ(result->spec.mode, "interval");
  EXPECT_EQ(result->spec.interval_minutes, 720);
  EXPECT_EQ(result->spec.progression_kind, "multi_round");
  EXPECT_EQ(result->spec.total_rounds, 12);

  TaskIntentSchema by_action;
  by_action.action_type = "LONG_CYCLE";
  by_action.total_rounds = 0;
  result = normalize_task_schedule(by_action, kSaturdayNoonUtc);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->task_kind, "long_cycle");
  EXPECT_EQ(result->spec.total_rounds, 1);

  // A time of day only sets the first wait, in whole minutes of the
  // system's zone, at least five; a one-off long-cycle run has no rounds.
  auto eight = next_daily_run(8, 0, kSaturdayNoonUtc, std::nullopt);
  ASSERT_TRUE(eight.ok());
  struct Case {
    int64_t now;
    int64_t minutes;
  };
  for (const Case& c : {Case{*eight, 60}, Case{*eight + 58 * kMinute, 5}, Case{*eight + 30 * kMinute + 1, 29}}) {
    result = normalize_task_schedule(cron_intent("0 9 * * 3", "long_cycle"), c.now);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->spec.interval_minutes, c.minutes) << c.now - *eight;
    EXPECT_EQ(result->spec.progression_kind, "multi_round");
  }
  result = normalize_task_schedule(cron_intent("@once 1772900000000", "long_cycle"), kSaturdayNoonUtc);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->spec.progression_kind, "single_run");
  EXPECT_FALSE(result->spec.total_rounds.has_value());
}

TEST(TaskSchedule, MissedRunPolicyAndNextRun) {
  EXPECT_EQ(normalize_missed_run_policy(std::nullopt), "single");
  EXPECT_EQ(normalize_missed_run_policy(" CatchUp "), "catchup");
  EXPECT_EQ(normalize_missed_run_policy("DROP"), "drop");
  EXPECT_EQ(normalize_missed_run_policy("skip"), "single");
  EXPECT_EQ(next_run_of_schedule(IntervalSchedule{0}, kSaturdayNoonUtc).value(), kSaturdayNoonUtc + kMinute);
  EXPECT_EQ(next_run_of_schedule(OnceSchedule{5}, kSaturdayNoonUtc).value(), 5);
  EXPECT_FALSE(next_run_of_schedule(IntervalSchedule{INT64_MAX}, kSaturdayNoonUtc).ok());
  EXPECT_EQ(next_run_of_schedule(DailySchedule{9, 0}, kSaturdayNoonUtc).value(),
            next_daily_run(9, 0, kSaturdayNoonUtc, std::nullopt).value());
}

}  // namespace
}  // namespace zarvo
