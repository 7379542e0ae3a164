#include <gtest/gtest.h>

#include "logging/log_record.h"
#include "logging/log_settings.h"
#include "logging/recent_lines.h"

namespace zarvo {
namespace {

TEST(LogSettings, CountSettingsAndEndpoint) {
  struct Case {
    Json value;
    uint64_t max_file_mb;
  } cases[] = {{" 25 ", 25}, {0, 10}, {-3, 10}, {2.5, 10}, {"abc", 10}, {"+7", 7}, {12, 12}, {nullptr, 10}};
  for (const auto& c : cases) {
    LogSettings s = read_log_settings(Json{{"release_log_max_file_mb", c.value}});
    EXPECT_EQ(s.max_file_mb, c.max_file_mb) << c.value.dump();
  }
  EXPECT_EQ(read_log_settings(Json{{"release_log_retention_days", "+14"}}).retention_days, 14u);
  EXPECT_EQ(read_log_settings(Json{{"release_log_retention_days", "99999999999999999999"}}).retention_days, 7u);
  EXPECT_EQ(read_log_settings(Json{{"diagnostics_report_endpoint", "  https://x.test/r "}}).report_endpoint,
            "https://x.test/r");
  EXPECT_FALSE(read_log_settings(Json{{"diagnostics_report_endpoint", "   "}}).report_endpoint);
  EXPECT_FALSE(read_log_settings(Json{{"diagnostics_report_endpoint", 5}}).report_endpoint);
  LogSettings defaults = read_log_settings(Json::array());
  EXPECT_EQ(defaults.max_file_mb, 10u);
  EXPECT_EQ(defaults.archive_keep_per_channel, 5u);
  EXPECT_EQ(defaults.target_upload_bytes, 2097152u);
}

TEST(RecentLines, LimitAndSnapshots) {
  auto [one, limit] = new_recent_log_lines(0);
  EXPECT_EQ(limit, 1u);
  push_recent_log_line(*one, "a");
  push_recent_log_line(*one, "b");
  EXPECT_EQ(recent_log_lines_snapshot(*one, 10), std::vector<std::string>{"b"});

  auto [buffer, l2] = new_recent_log_lines(200);
  EXPECT_TRUE(recent_log_lines_snapshot(*buffer, 0).empty());
  for (int i = 0; i < 201; ++i) push_recent_log_line(*buffer, std::to_string(i));
  auto all = recent_log_lines_snapshot(*buffer, 500);
  ASSERT_EQ(all.size(), 200u);
  EXPECT_EQ(all.front(), "200");
  EXPECT_EQ(all.back(), "1");
  EXPECT_EQ(recent_log_lines_snapshot(*buffer, 0), std::vector<std::string>{"200"});

  buffer->lines.mark_broken();
  push_recent_log_line(*buffer, "lost");
  EXPECT_TRUE(recent_log_lines_snapshot(*buffer, 5).empty());
}

TEST(LogRecord, LineFormOmitsAbsentMembers) {
  AppLogRecord r;
  r.ts = "1700000000000";
  r.level = LogLevel::kWarn;
  r.source = LogSource::kUploadQueue;
  r.category = "c";
  r.event = "e";
  r.message = "m";
  r.build = current_build_info();
  EXPECT_EQ(
      log_record_line(r),
      R"({"ts":"1700000000000","level":"warn","source":"upload_queue","category":"c","event":"e","message":"m",)"
      R"("build":{"appVersion":"2.2.7","platform":"linux","channel":"release","buildType":"gtk","gitCommit":null},)"
      R"("privacy":"local"})");
  r.fields = Json{{"z", 1}, {"a", 2}};
  r.retryable = false;
  EXPECT_NE(log_record_line(r).find(R"("retryable":false,"fields":{"a":2,"z":1},"build")"), std::string::npos);
  EXPECT_EQ(log_channel_of(LogSource::kDaemon), "host");
  EXPECT_EQ(log_channel_of(LogSource::kUploadQueue), "upload-queue");
}

}  // namespace
}  // namespace zarvo
