// The start-up migration status: the decision rows, the receipt file, the
// fingerprint and the status as the front end receives it.
#include <sys/stat.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "startup_migration/startup_migration_status.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

StartupMigrationReceipt receipt(std::string status, int64_t version, std::optional<std::string> path,
                                std::optional<std::string> fingerprint, std::optional<std::string> last_error = {}) {
  StartupMigrationReceipt r;
  r.version = version;
  r.status = std::move(status);
  r.legacy_db_path = std::move(path);
  r.source_fingerprint = std::move(fingerprint);
  r.last_error = std::move(last_error);
  r.imported_counts = Json{{"chatSessions", 3}};
  return r;
}

TEST(StartupMigrationDecision, RowsOfTheTable) {
  const std::string db = "/h/.config/zarvo-desktop/zarvo.db";
  const std::string fp = db + ":4096:1700000000000";
  struct Case {
    const char* name;
    bool has_db;
    uint64_t markdown;
    std::optional<StartupMigrationReceipt> receipt;
    std::string status;
    bool needs_db, needs_upgrade, modal;
    std::optional<std::string> message, error;
    double progress;
  } cases[] = {
      {"nothing at all", false, 0, std::nullopt, "not-needed", false, false, false, std::nullopt, std::nullopt, 0},
      {"markdown only", false, 2, std::nullopt, "pending", false, true, true,
       "检测到 2 个旧版 Markdown 稿件，需要自动升级成稿件文件夹。", std::nullopt, 0},
      {"markdown after a failed upgrade", false, 2, receipt("failed", 2, std::nullopt, std::nullopt, "disk full"),
       "failed", false, true, true, "上次稿件工程升级没有完成，可以重新开始。", "disk full", 0},
      {"failed receipt without markdown", false, 0, receipt("failed", 2, std::nullopt, std::nullopt, "x"), "not-needed",
       false, false, false, std::nullopt, std::nullopt, 0},
      {"database imported before", true, 0, receipt("completed", 2, db, fp), "completed", false, false, false,
       "旧版数据库已经导入过，新版将直接使用当前数据。", std::nullopt, 1.0},
      {"database imported, markdown left", true, 1, receipt("completed", 2, db, fp), "pending", false, true, true,
       "检测到 1 个旧版 Markdown 稿件，需要自动升级成稿件文件夹。", std::nullopt, 0},
      {"receipt of version 0", true, 0, receipt("completed", 0, db, fp), "pending", true, false, true,
       "检测到旧版数据库，需要导入到新版数据格式。文件目录会继续直接使用旧版位置。", std::nullopt, 0},
      {"receipt of another database", true, 0, receipt("completed", 2, "/other.db", fp), "pending", true, false, true,
       "检测到旧版数据库，需要导入到新版数据格式。文件目录会继续直接使用旧版位置。", std::nullopt, 0},
      {"database changed since", true, 3, receipt("completed", 2, db, db + ":1:1"), "pending", true, true, true,
       "检测到旧版数据库，同时发现 3 个旧版 Markdown 稿件。需要把数据库导入到新版状态，并把这些 `.md` "
       "自动升级成稿件文件夹。",
       std::nullopt, 0},
      {"failed import", true, 1, receipt("failed", 2, db, fp, "legacy database not found"), "failed", true, true, true,
       "上次启动迁移没有完成，可以重新开始数据库导入和稿件工程升级。", "legacy database not found", 0},
      {"failed import without markdown", true, 0, receipt("failed", 2, db, fp, "boom"), "failed", true, false, true,
       "上次数据库导入没有完成，可以重新开始。", "boom", 0},
      {"failed without error text", true, 0, receipt("failed", 2, db, fp), "pending", true, false, true,
       "检测到旧版数据库，需要导入到新版数据格式。文件目录会继续直接使用旧版位置。", std::nullopt, 0},
      {"unfinished run", true, 0, receipt("running", 2, db, fp), "pending", true, false, true,
       "检测到旧版数据库，需要导入到新版数据格式。文件目录会继续直接使用旧版位置。", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    StartupMigrationFacts facts;
    if (c.has_db) {
      facts.legacy_db_path = db;
      facts.fingerprint = fp;
    }
    facts.markdown_count = c.markdown;
    facts.receipt = c.receipt;
    facts.workspace_path = "/h/.zarvo";
    StartupMigrationStatus s = decide_startup_migration_status(facts);
    EXPECT_EQ(s.status, c.status) << c.name;
    EXPECT_EQ(s.needs_db_import, c.needs_db) << c.name;
    EXPECT_EQ(s.needs_project_upgrade, c.needs_upgrade) << c.name;
    EXPECT_EQ(s.should_show_modal, c.modal) << c.name;
    EXPECT_EQ(s.message, c.message) << c.name;
    EXPECT_EQ(s.error, c.error) << c.name;
    EXPECT_EQ(s.progress, c.progress) << c.name;
    EXPECT_EQ(s.legacy_markdown_count, c.markdown) << c.name;
    EXPECT_EQ(s.legacy_db_path, facts.legacy_db_path) << c.name;
    EXPECT_EQ(s.workspace_path, "/h/.zarvo") << c.name;
    EXPECT_EQ(s.imported_counts.has_value(), c.status == "completed") << c.name;
    EXPECT_FALSE(s.current_step) << c.name;
    EXPECT_FALSE(s.project_upgrade_counts) << c.name;
  }
}

TEST(StartupMigrationDecision, AbsentFingerprintsMatchAndOneAbsentDoesNot) {
  StartupMigrationFacts facts;
  facts.legacy_db_path = "/x.db";
  facts.receipt = receipt("completed", 1, "/x.db", std::nullopt);
  EXPECT_EQ(decide_startup_migration_status(facts).status, "completed");
  facts.fingerprint = "/x.db:1:1";
  EXPECT_EQ(decide_startup_migration_status(facts).status, "pending");
}

TEST(StartupMigrationStatusForm, AlwaysHasAllFourteenKeys) {
  Json value = record_to_value(StartupMigrationStatus{});
  EXPECT_EQ(value.size(), 14u) << value.dump();
  for (const char* key : {"status", "needsDbImport", "needsProjectUpgrade", "shouldShowModal", "legacyDbPath",
                          "legacyWorkspacePath", "workspacePath", "currentStep", "message", "error", "progress",
                          "legacyMarkdownCount", "importedCounts", "projectUpgradeCounts"})
    EXPECT_TRUE(value.contains(key)) << key;
  EXPECT_TRUE(value["message"].is_null());
  StartupMigrationStatus odd;
  odd.progress = std::nan("");
  EXPECT_TRUE(record_to_value(odd)["progress"].is_null());
}

TEST(StartupMigrationReceiptFile, WrittenPrivatelyAndReadBackStrictly) {
  testing::TempEnv env;
  fs::path store = env.app_data() / "zarvo-state.json";
  EXPECT_EQ(startup_migration_receipt_path(store), env.app_data() / "migrations" / "db-import-v1.json");
  EXPECT_EQ(startup_migration_receipt_path("zarvo-state.json"), fs::path(".") / "migrations" / "db-import-v1.json");
  EXPECT_FALSE(read_startup_migration_receipt(store));

  StartupMigrationReceipt written = receipt("completed", 2, "/x.db", "/x.db:1:2");
  written.project_upgrade_counts = Json{{"found", 1}, {"upgraded", 1}, {"skipped", 0}};
  ASSERT_TRUE(write_startup_migration_receipt(store, written).ok());
  EXPECT_EQ(read_startup_migration_receipt(store), written);
  struct stat info {};
  ASSERT_EQ(::stat(startup_migration_receipt_path(store).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Absent values are written as null, keys in table order.
  std::string text = testing::read_file(startup_migration_receipt_path(store));
  EXPECT_NE(text.find("\"lastError\": null"), std::string::npos) << text;
  EXPECT_LT(text.find("\"version\""), text.find("\"status\"")) << text;

  struct Case {
    const char* text;
    bool reads;
  } cases[] = {
      {"{\"version\": -3, \"status\": \"failed\", \"lastError\": \"e\"}", true},
      {"[2, \"completed\", \"/x.db\"]", true},
      {"{\"unknown\": 1}", true},
      {"{\"version\": 1, \"version\": 2}", false},
      {"{\"version\": 1.5}", false},
      {"{\"version\": \"2\"}", false},
      {"not json", false},
  };
  for (const Case& c : cases) {
    testing::write_file(startup_migration_receipt_path(store), c.text);
    EXPECT_EQ(read_startup_migration_receipt(store).has_value(), c.reads) << c.text;
  }
  testing::write_file(startup_migration_receipt_path(store), "[2, \"completed\", \"/x.db\"]");
  auto short_array = read_startup_migration_receipt(store);
  ASSERT_TRUE(short_array);
  EXPECT_EQ(short_array->legacy_db_path, "/x.db");
  EXPECT_FALSE(short_array->source_fingerprint);
}

TEST(LegacyDbFingerprint, PathLengthAndModificationMillis) {
  testing::TempEnv env;
  fs::path db = env.root() / "zarvo.db";
  testing::write_file(db, "12345");
  timeval times[2] = {{1700000000, 250000}, {1700000000, 250000}};
  ASSERT_EQ(::utimes(db.c_str(), times), 0);
  EXPECT_EQ(legacy_db_fingerprint(db), db.string() + ":5:1700000000250");
  EXPECT_FALSE(legacy_db_fingerprint(env.root() / "absent.db"));
}

TEST(UnfinishedMigrationMessage, FourTexts) {
  EXPECT_EQ(unfinished_migration_message(true, true), "上次启动迁移没有完成，可以重新开始数据库导入和稿件工程升级。");
  EXPECT_EQ(unfinished_migration_message(true, false), "上次数据库导入没有完成，可以重新开始。");
  EXPECT_EQ(unfinished_migration_message(false, true), "上次稿件工程升级没有完成，可以重新开始。");
  EXPECT_EQ(unfinished_migration_message(false, false), "上次启动迁移没有完成，可以重新开始。");
}

TEST(ComputeStartupMigrationStatus, FindsTheLegacyWorkspaceAndCountsLooseMarkdown) {
  testing::TempEnv env;
  fs::path store = env.app_data() / "zarvo-state.json";
  Json settings = Json::object();
  auto fresh = compute_startup_migration_status(settings, "default", store);
  EXPECT_EQ(fresh.status, "not-needed");
  EXPECT_FALSE(fresh.legacy_workspace_path);
  EXPECT_EQ(fresh.workspace_path, (env.home() / ".zarvo").string());

  fs::path base = env.home() / ".zarvo";
  testing::write_file(base / "spaces" / "default" / "manuscripts" / "a.md", "# a");
  testing::write_file(base / "spaces" / "default" / "manuscripts" / "notes" / "b.MD", "# b");
  auto found = compute_startup_migration_status(settings, "default", store);
  EXPECT_EQ(found.legacy_workspace_path, base.string());
  EXPECT_EQ(found.status, "pending");
  EXPECT_EQ(found.legacy_markdown_count, 2u);
}

}  // namespace
}  // namespace zarvo
