// Next run times of scheduled tasks: the modes' fallbacks, and daily and
// weekly runs across daylight-saving changes.
#include "scheduler/next_run.h"

#include <gtest/gtest.h>

#include "scheduler/scheduled_task_next_run.h"

namespace zarvo {
namespace {

// 2026-03-07 12:00:00 UTC, a Saturday.
constexpr int64_t kSaturdayNoonUtc = 1772884800000;
constexpr int64_t kHour = 3'600'000;
constexpr int64_t kMinute = 60'000;

TorvaneScheduledTaskRecord task(std::string mode) {
  TorvaneScheduledTaskRecord t;
  t.mode = std::move(mode);
  return t;
}

std::optional<std::string> at(int64_t millis) { return std::to_string(millis); }

TEST(ScheduledTaskNextRun, ModesAndFallbacks) {
  const int64_t now = kSaturdayNoonUtc;
  const std::optional<std::string> utc = "UTC";
  struct Case {
    const char* name;
    TorvaneScheduledTaskRecord task;
    std::optional<std::string> expected;
  };
  auto with = [](std::string mode, auto&& fill) {
    TorvaneScheduledTaskRecord t = task(std::move(mode));
    fill(t);
    return t;
  };
  std::vector<Case> cases{
      {"once now", with("once", [&](auto& t) { t.run_at = std::to_string(now); }), std::nullopt},
      {"once earlier", with("once", [&](auto& t) { t.run_at = std::to_string(now - 1); }), std::nullopt},
      {"once later", with("once", [&](auto& t) { t.run_at = std::to_string(now + 1); }), at(now + 1)},
      {"once spaced", with("once", [&](auto& t) { t.run_at = " " + std::to_string(now + 5) + " "; }), at(now + 5)},
      {"once letters", with("once", [](auto& t) { t.run_at = "soon"; }), std::nullopt},
      {"once unset", task("once"), std::nullopt},
      {"daily 24:00", with("daily", [](auto& t) { t.time = "24:00"; }), std::nullopt},
      {"daily no time", task("daily"), std::nullopt},
      {"daily spaced", with("daily", [](auto& t) { t.time = " 13:30 "; }), at(now + kHour + 30 * kMinute)},
      {"daily earlier today", with("daily", [](auto& t) { t.time = "9:05"; }), at(now + 21 * kHour + 5 * kMinute)},
      {"daily bad minute", with("daily", [](auto& t) { t.time = "10:60"; }), std::nullopt},
      {"weekly Monday by default", with("weekly", [](auto& t) { t.time = "08:00"; }), at(now + 44 * kHour)},
      {"weekly 7 is Sunday",
       with("weekly",
            [](auto& t) {
              t.time = "08:00";
              t.weekdays = std::vector<int64_t>{7};
            }),
       at(now + 20 * kHour)},
      {"weekly -1 is Saturday",
       with("weekly",
            [](auto& t) {
              t.time = "13:00";
              t.weekdays = std::vector<int64_t>{-1};
            }),
       at(now + kHour)},
      {"weekly Saturday passed",
       with("weekly",
            [](auto& t) {
              t.time = "11:00";
              t.weekdays = std::vector<int64_t>{6};
            }),
       at(now + 167 * kHour)},
      {"weekly empty list",
       with("weekly",
            [](auto& t) {
              t.time = "08:00";
              t.weekdays = std::vector<int64_t>{};
            }),
       std::nullopt},
      {"interval 0", with("interval", [](auto& t) { t.interval_minutes = 0; }), at(now + kMinute)},
      {"interval -5", with("interval", [](auto& t) { t.interval_minutes = -5; }), at(now + kMinute)},
      {"interval 30", with("interval", [](auto& t) { t.interval_minutes = 30; }), at(now + 1'800'000)},
      {"interval unset", task("interval"), at(now + kHour)},
      {"capital mode", task("Daily"), at(now + kHour)},
      {"leading space", task(" once"), at(now + kHour)},
      {"other word", task("hourly"), at(now + kHour)},
  };
  for (const Case& c : cases) EXPECT_EQ(next_scheduled_task_run(c.task, now, utc), c.expected) << c.name;
}

TEST(NextRun, DailyAcrossDaylightSavingChanges) {
  const std::optional<std::string> ny = "America/New_York";
  // 2026-03-07 10:00 EST; the clocks go forward on 2026-03-08 at 02:00.
  const int64_t before_spring = kSaturdayNoonUtc + 3 * kHour;
  Result<int64_t> nine = next_daily_run(9, 0, before_spring, ny);
  ASSERT_TRUE(nine.ok()) << nine.error();
  // 09:00 EDT on the 8th is 13:00 UTC: 22 hours after 10:00 EST the day before.
  EXPECT_EQ(*nine, before_spring + 22 * kHour);
  // 02:30 does not exist on the 8th: the run comes at the change, 07:00 UTC.
  Result<int64_t> skipped = next_daily_run(2, 30, before_spring, ny);
  ASSERT_TRUE(skipped.ok());
  EXPECT_EQ(*skipped, kSaturdayNoonUtc + 19 * kHour);

  // 2026-11-01: 01:00-02:00 happens twice (EDT, then EST).
  const int64_t nov1_midnight_edt = 1793505600000;  // 2026-11-01 04:00 UTC
  Result<int64_t> repeated = next_daily_run(1, 30, nov1_midnight_edt, ny);
  ASSERT_TRUE(repeated.ok());
  EXPECT_EQ(*repeated, nov1_midnight_edt + 90 * kMinute);  // the first 01:30, EDT
  // Between the two 01:30s the next run is the next day's, not the repeat.
  Result<int64_t> after_first = next_daily_run(1, 30, nov1_midnight_edt + 105 * kMinute, ny);
  ASSERT_TRUE(after_first.ok());
  EXPECT_EQ(*after_first, nov1_midnight_edt + 26 * kHour + 30 * kMinute);  // 2026-11-02 01:30 EST
}

TEST(NextRun, WeeklyAcrossTheSpringChange) {
  std::array<bool, 7> sunday{};
  sunday[0] = true;
  // Saturday 10:00 EST; Sunday 09:00 comes after the change, in EDT.
  Result<int64_t> next = next_weekly_run(9, 0, sunday, kSaturdayNoonUtc + 3 * kHour, "America/New_York");
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(*next, kSaturdayNoonUtc + 25 * kHour);
  Result<int64_t> shanghai = next_weekly_run(9, 0, sunday, kSaturdayNoonUtc, "Asia/Shanghai");
  ASSERT_TRUE(shanghai.ok());
  EXPECT_EQ(*shanghai, kSaturdayNoonUtc + 13 * kHour);  // Sunday 01:00 UTC
}

TEST(NextRun, Errors) {
  std::array<bool, 7> none{};
  EXPECT_EQ(next_weekly_run(8, 0, none, kSaturdayNoonUtc, "UTC").error(), "无法计算下一次 weekly 触发时间");
  EXPECT_EQ(next_daily_run(24, 0, kSaturdayNoonUtc, "UTC").error(), "时区调度时间无效");
  EXPECT_EQ(next_daily_run(8, 0, kSaturdayNoonUtc, " Mars/Olympus ").error(), "无法识别时区: Mars/Olympus");
  EXPECT_EQ(next_daily_run(8, 0, kSaturdayNoonUtc, "asia/shanghai").error(), "无法识别时区: asia/shanghai");
  EXPECT_EQ(next_daily_run(24, 0, kSaturdayNoonUtc, std::nullopt).error(), "daily 时间字段无效");
  std::array<bool, 7> monday{};
  monday[1] = true;
  EXPECT_EQ(next_weekly_run(25, 0, monday, kSaturdayNoonUtc, "local").error(), "weekly 时间字段无效");
  EXPECT_EQ(next_weekly_run(25, 0, none, kSaturdayNoonUtc, "local").error(), "无法计算下一次 weekly 触发时间");
  EXPECT_EQ(next_weekly_run(25, 0, monday, kSaturdayNoonUtc, "Asia/Shanghai").error(), "时区调度时间无效");
  // No zone named: the machine's own, whatever it is.
  EXPECT_TRUE(next_daily_run(8, 0, kSaturdayNoonUtc, std::nullopt).ok());
}

// "local" (any case, blanks around it) and an empty name are the system's own
// zone, which every synced definition names.
TEST(NextRun, LocalAndEmptyNamesAreTheSystemZone) {
  auto system = next_daily_run(9, 0, kSaturdayNoonUtc, std::nullopt);
  ASSERT_TRUE(system.ok());
  for (const char* name : {"local", " LOCAL ", "Local", ""}) {
    auto named = next_daily_run(9, 0, kSaturdayNoonUtc, std::string(name));
    ASSERT_TRUE(named.ok()) << name << ": " << named.error();
    EXPECT_EQ(*named, *system) << name;
  }
  TorvaneScheduledTaskRecord daily = task("daily");
  daily.time = "09:00";
  EXPECT_EQ(next_scheduled_task_run(daily, kSaturdayNoonUtc, std::string("local")), std::to_string(*system));
}

// The same wall-clock time in several zones, over a range of instants: always
// strictly after now and within a day (a week for weekly runs).
TEST(NextRun, EachZoneGivesTheNextWallClockTimeAcrossAYear) {
  constexpr int64_t kDay = 24 * kHour;
  std::array<bool, 7> monday{};
  monday[1] = true;
  for (const char* zone :
       {"UTC", "Asia/Shanghai", "America/New_York", "Europe/London", "Australia/Lord_Howe", "Pacific/Kiritimati"}) {
    for (int64_t now = kSaturdayNoonUtc; now < kSaturdayNoonUtc + 365 * kDay; now += 7 * kDay + 13 * kMinute) {
      auto daily = next_daily_run(9, 30, now, std::string(zone));
      ASSERT_TRUE(daily.ok()) << zone;
      EXPECT_GT(*daily, now) << zone;
      EXPECT_LE(*daily - now, kDay + kHour) << zone;
      auto weekly = next_weekly_run(9, 30, monday, now, std::string(zone));
      ASSERT_TRUE(weekly.ok()) << zone;
      EXPECT_GT(*weekly, now) << zone;
      EXPECT_LE(*weekly - now, 7 * kDay + kHour) << zone;
    }
  }
  // 09:00 in Shanghai (UTC+8) on a Saturday noon UTC is Sunday 01:00 UTC.
  EXPECT_EQ(*next_daily_run(9, 0, kSaturdayNoonUtc, std::string("Asia/Shanghai")), kSaturdayNoonUtc + 13 * kHour);
}

}  // namespace
}  // namespace zarvo
