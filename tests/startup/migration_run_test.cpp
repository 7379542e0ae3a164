// Starting the start-up migration: one run at a time, nothing started when
// nothing is needed, and the completion texts.
#include <gtest/gtest.h>

#include "startup_migration/startup_migration_run.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TEST(StartStartupMigration, StartsNothingWhileRunningOrWhenNothingIsNeeded) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  testing::ScopedRecordingSink sink;
  struct Case {
    const char* name;
    StartupMigrationStatus status;
  } cases[] = {
      {"running",
       [] {
         StartupMigrationStatus s;
         s.status = "running";
         s.needs_project_upgrade = true;
         s.current_step = "升级工程文件";
         s.progress = 0.62;
         return s;
       }()},
      {"not needed", StartupMigrationStatus{}},
      {"completed",
       [] {
         StartupMigrationStatus s;
         s.status = "completed";
         s.progress = 1.0;
         return s;
       }()},
  };
  for (const Case& c : cases) {
    sink->clear();
    ASSERT_TRUE(state->startup_migration.with([&](StartupMigrationStatus& s) { s = c.status; }).ok());
    auto answer = start_startup_migration(*state);
    ASSERT_TRUE(answer.ok()) << c.name;
    EXPECT_EQ(*answer, record_to_value(c.status)) << c.name;
    // The unchanged status is told again, and no run began.
    auto told = sink->named("app:startup-migration-status");
    ASSERT_EQ(told.size(), 1u) << c.name;
    EXPECT_EQ(told[0].payload(), *answer) << c.name;
    // The payload lists all fourteen members in their fixed order.
    std::vector<std::string> keys;
    const nlohmann::ordered_json written = nlohmann::ordered_json::parse(told[0].payload_text);
    for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "needsDbImport", "needsProjectUpgrade", "shouldShowModal",
                                              "legacyDbPath", "legacyWorkspacePath", "workspacePath", "currentStep",
                                              "message", "error", "progress", "legacyMarkdownCount", "importedCounts",
                                              "projectUpgradeCounts"}))
        << c.name << ": " << told[0].payload_text;
    state->detached_work.wait_idle();
    EXPECT_EQ(state->startup_migration.with([](StartupMigrationStatus& s) { return s; }).value(), c.status) << c.name;
  }
}

TEST(StartStartupMigration, BrokenLockIsReported) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  state->startup_migration.mark_broken();
  auto answer = start_startup_migration(*state);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "startup migration lock is poisoned");
}

TEST(MigrationCompletionMessage, Texts) {
  const Json imported = {{"chatSessions", 2}};
  struct Case {
    std::optional<Json> imported, upgrade;
    const char* text;
  } cases[] = {
      {std::nullopt, std::nullopt, "启动迁移已完成。"},
      {imported, std::nullopt, "旧版数据库已经导入完成。文件目录仍然保留在原来的位置。"},
      {imported, Json{{"found", 0}, {"upgraded", 0}, {"skipped", 0}},
       "旧版数据库已经导入完成。文件目录仍然保留在原来的位置。"},
      {std::nullopt, Json{{"upgraded", 3}, {"skipped", 1}},
       "旧稿件工程升级完成。已升级 3 个 Markdown 稿件，跳过 1 个已有同名工程的文件。"},
      {imported, Json{{"upgraded", 2}, {"skipped", -1}},
       "旧版数据库导入完成，旧稿件工程升级也已完成。已升级 2 个 Markdown 稿件，跳过 0 个已有同名工程的文件。"},
      {std::nullopt, Json{{"upgraded", "4"}, {"skipped", 2}},
       "旧稿件工程升级完成。已升级 0 个 Markdown 稿件，跳过 2 个已有同名工程的文件。"},
  };
  for (const Case& c : cases) EXPECT_EQ(migration_completion_message(c.imported, c.upgrade), c.text);
}

}  // namespace
}  // namespace zarvo
