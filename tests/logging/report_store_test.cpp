#include <gtest/gtest.h>

#include "logging/report_store.h"
#include "logging/runtime_receipt.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

DiagnosticReportRecord report(std::string id, std::string created_at) {
  DiagnosticReportRecord r;
  r.id = std::move(id);
  r.trigger = "manual-export";
  r.status = "pending";
  r.created_at = created_at;
  r.updated_at = created_at;
  r.summary = "s";
  return r;
}

TEST(ReportStore, StatusFoldersAndListingOrder) {
  testing::TempEnv env;
  fs::path data = env.app_data();
  EXPECT_TRUE(list_diagnostic_reports(data, "pending").empty());
  EXPECT_FALSE(fs::exists(diagnostic_reports_dir(data)));

  for (std::string status : {"Pending", "dismissed", "", "pending"}) EXPECT_EQ(report_status_folder(status), "pending");
  EXPECT_EQ(report_status_folder("failed"), "failed");
  EXPECT_EQ(report_status_folder("uploaded"), "uploaded");

  ASSERT_TRUE(save_diagnostic_report(data, "Pending", report("diagnostic-report-1", "999")).ok());
  ASSERT_TRUE(save_diagnostic_report(data, "pending", report("diagnostic-report-2", "1000")).ok());
  // Another extension with a valid report is listed; a ".json" that is not a report is not.
  testing::write_file(diagnostic_reports_dir(data) / "pending" / "x.txt", record_text(report("other", "5")));
  testing::write_file(diagnostic_reports_dir(data) / "pending" / "junk.json", "{\"id\": 1}");
  auto listed = list_diagnostic_reports(data, "pending");
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].id, "diagnostic-report-1");  // "999" sorts after "1000" bytewise
  EXPECT_EQ(listed[1].id, "other");
  EXPECT_EQ(listed[2].id, "diagnostic-report-2");
}

TEST(ReportStore, FileFormReadingAndMoves) {
  testing::TempEnv env;
  fs::path data = env.app_data();
  DiagnosticReportRecord r = report("a/b.c", "1");
  ASSERT_TRUE(save_diagnostic_report(data, "pending", r).ok());
  fs::path file = diagnostic_reports_dir(data) / "pending" / "a-b-c.json";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(testing::read_file(file),
            "{\n  \"id\": \"a/b.c\",\n  \"trigger\": \"manual-export\",\n  \"status\": \"pending\",\n"
            "  \"createdAt\": \"1\",\n  \"updatedAt\": \"1\",\n  \"summary\": \"s\",\n"
            "  \"includeAdvancedContext\": false,\n  \"metadata\": null\n}");

  // lastError null reads as absent and is not written again.
  testing::write_file(file, R"({"id":"a/b.c","trigger":"t","status":"pending","createdAt":"1","updatedAt":"1",
    "summary":"s","includeAdvancedContext":true,"lastError":null})");
  auto loaded = load_diagnostic_report(data, "pending", "a/b.c");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_FALSE(loaded->last_error);
  EXPECT_EQ(record_text(*loaded).find("lastError"), std::string::npos);

  // Missing includeAdvancedContext: not loadable, not listed.
  testing::write_file(
      file, R"({"id":"a/b.c","trigger":"t","status":"pending","createdAt":"1","updatedAt":"1","summary":"s"})");
  EXPECT_FALSE(load_diagnostic_report(data, "pending", "a/b.c").ok());
  EXPECT_TRUE(list_diagnostic_reports(data, "pending").empty());

  EXPECT_TRUE(remove_diagnostic_report(data, "pending", "nothing-here").ok());
  auto missing = load_diagnostic_report(data, "pending", "nothing-here");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("No such file"), std::string::npos);

  DiagnosticReportRecord moved = report("diagnostic-report-9", "9");
  ASSERT_TRUE(save_diagnostic_report(data, "pending", moved).ok());
  moved.status = "uploaded";
  ASSERT_TRUE(move_diagnostic_report(data, "pending", "uploaded", moved).ok());
  EXPECT_FALSE(load_diagnostic_report(data, "pending", moved.id).ok());
  EXPECT_EQ(load_diagnostic_report(data, "uploaded", moved.id)->status, "uploaded");
}

TEST(RuntimeReceipt, StartsCleanExitsAndBrokenFiles) {
  testing::TempEnv env;
  fs::path data = env.app_data();
  // First start: no receipt, so the previous run counts as clean.
  auto first = begin_runtime_state(data);
  ASSERT_TRUE(first.ok());
  EXPECT_FALSE(*first);
  auto receipt = read_runtime_state(data);
  ASSERT_TRUE(receipt);
  EXPECT_TRUE(receipt->unclean_shutdown);
  EXPECT_EQ(receipt->boot_id.rfind("boot-", 0), 0u);
  // Killed: the next start finds it.
  EXPECT_TRUE(*begin_runtime_state(data));
  // Clean exit keeps the boot id.
  std::string boot = read_runtime_state(data)->boot_id;
  ASSERT_TRUE(mark_clean_shutdown(data).ok());
  EXPECT_EQ(read_runtime_state(data)->boot_id, boot);
  EXPECT_FALSE(read_runtime_state(data)->unclean_shutdown);
  EXPECT_FALSE(*begin_runtime_state(data));
  // Broken or incomplete receipts count as a clean previous run.
  for (std::string text : {"{not json", R"({"startedAt":"1","uncleanShutdown":true})"}) {
    testing::write_file(runtime_state_path(data), text);
    EXPECT_FALSE(*begin_runtime_state(data)) << text;
  }
  // A clean mark with no receipt makes a new one.
  fs::remove(runtime_state_path(data));
  ASSERT_TRUE(mark_clean_shutdown(data).ok());
  EXPECT_FALSE(read_runtime_state(data)->unclean_shutdown);
}

}  // namespace
}  // namespace zarvo
