// Start-up seen from outside the real program: a fresh home, and a store whose
// agent run the previous process left running.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "ai_model_manager/model_config_file.h"
#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "logging/runtime_receipt.h"
#include "agent_runs/agent_runs.h"
#include "legacy_import/sqlite_fixture.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::string invoke_line(int id, const std::string& channel) {
  return json_compact_text(
             Json{{"id", id}, {"cmd", "ipc_invoke"}, {"args", {{"channel", channel}, {"payload", Json::object()}}}}) +
         "\n";
}

// Every record of the current log files, as parsed lines.
std::vector<Json> log_records(const fs::path& data) {
  std::vector<Json> records;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(data / "logs" / "current", ec)) {
    std::string text = testing::read_file(entry.path());
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      Json line = Json::parse(text.substr(start, end - start), nullptr, false);
      if (line.is_object()) records.push_back(std::move(line));
    }
  }
  return records;
}

std::optional<Json> find_record(const std::vector<Json>& records, const std::string& event) {
  for (const Json& record : records)
    if (record.value("event", "") == event) return record;
  return std::nullopt;
}

std::vector<Json> events_named(const std::string& out, const std::string& name) {
  std::vector<Json> events;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    Json value = Json::parse(line, nullptr, false);
    if (value.is_object() && value.value("event", "") == name) events.push_back(value["payload"]);
  }
  return events;
}

// Two loose manuscripts in the default space, "plan.md" beside a package of
// its name; the manuscripts folder out.
fs::path write_loose_manuscripts(const testing::TempEnv& env) {
  fs::path manuscripts = env.home() / ".zarvo" / "spaces" / "default" / "manuscripts";
  testing::write_file(manuscripts / "idea.md", "# idea");
  testing::write_file(manuscripts / "plan.md", "plan");
  testing::write_file(manuscripts / "plan" / "manifest.json", "{}");
  return manuscripts;
}

Json read_receipt(const testing::TempEnv& env) {
  return Json::parse(testing::read_file(env.app_data() / "migrations" / "db-import-v1.json"), nullptr, false);
}

TEST(StartupProgram, FreshHome) {
  testing::TempEnv env;
  auto run = testing::run_headless(ZARVO_PROGRAM, invoke_line(1, "app:startup-migration-status") +
                                                      invoke_line(2, "app:startup-migration-start") +
                                                      invoke_line(3, "indexing:get-stats"));
  ASSERT_EQ(run.exit_code, 0) << run.out;
  auto replies = testing::replies_by_id(run.out);

  const Json& status = replies["1"]["value"];
  ASSERT_TRUE(status.is_object()) << run.out;
  EXPECT_EQ(status.size(), 14u) << status.dump();
  EXPECT_EQ(status["status"], "not-needed");
  EXPECT_EQ(status["shouldShowModal"], false);
  EXPECT_TRUE(status["message"].is_null());
  EXPECT_TRUE(status["legacyDbPath"].is_null());
  EXPECT_EQ(status["legacyMarkdownCount"], 0);
  EXPECT_EQ(status["workspacePath"], (env.home() / ".zarvo").string());
  // Nothing to migrate: a start answers the status unchanged, tells it again
  // and starts nothing.
  EXPECT_EQ(replies["2"]["value"], status);
  auto told = events_named(run.out, "app:startup-migration-status");
  ASSERT_EQ(told.size(), 1u) << run.out;
  EXPECT_EQ(told[0], status);
  EXPECT_FALSE(fs::exists(env.app_data() / "migrations"));

  auto indexing = events_named(run.out, "indexing:status");
  ASSERT_EQ(indexing.size(), 1u) << run.out;
  EXPECT_EQ(indexing[0], (Json{{"isIndexing", false},
                               {"totalQueueLength", 0},
                               {"activeItems", Json::array()},
                               {"queuedItems", Json::array()},
                               {"processedCount", 0},
                               {"totalStats", {{"vectors", 0}, {"documents", 0}}}}));
  EXPECT_EQ(replies["3"]["value"], indexing[0]);
  EXPECT_TRUE(events_named(run.out, "diagnostics:report-pending").empty());

  // The records of the steps before logging started reached the log.
  auto records = log_records(env.app_data());
  auto load_failed = find_record(records, "startup.model_config_load_failed");
  ASSERT_TRUE(load_failed) << records.size();
  EXPECT_EQ((*load_failed)["category"], "model_config");
  EXPECT_EQ((*load_failed)["level"], "warn");
  EXPECT_EQ((*load_failed)["source"], "host");
  std::string error = (*load_failed)["fields"]["error"];
  EXPECT_EQ(error.substr(error.size() - 15), " does not exist") << error;
  EXPECT_EQ((*load_failed)["message"].get<std::string>().rfind("[Zarvo model config] ", 0), 0u);
  EXPECT_TRUE(find_record(records, "startup.model_config_default_models_fetch_failed"));
  EXPECT_FALSE(find_record(records, "startup.agent_runs_interrupted"));
  // The media runtime starts with the program: its restore leaves no record.
  EXPECT_FALSE(find_record(records, "startup.media_generation_runtime_restore_failed"));
  // No stored sign-in to move or restore, the prompts warmed, and no window:
  // none of these steps left a record.
  EXPECT_FALSE(find_record(records, "startup.torvane_profile_init_failed"));
  EXPECT_FALSE(find_record(records, "startup.auth_migrate_failed"));
  // The runner of a new home is off: its restore starts nothing and fails not.
  EXPECT_FALSE(find_record(records, "startup.torvane_runtime_restore_failed"));
  EXPECT_FALSE(find_record(records, "startup.knowledge_index_init_failed"));
  EXPECT_FALSE(find_record(records, "startup.auth_init_failed"));
  EXPECT_FALSE(find_record(records, "startup.runtime_warmup_failed"));
  // A test home keeps the assistant daemon off: nothing to restore.
  EXPECT_FALSE(find_record(records, "startup.assistant_daemon_restore_failed"));
  EXPECT_FALSE(find_record(records, "startup.skill_catalog_refresh_failed"));
  EXPECT_FALSE(find_record(records, "startup.disable_windows_native_titlebar_failed"));
  EXPECT_FALSE(fs::exists(model_config_path(env.app_data() / "zarvo-state.json")));

  AppStore stored = load_app_store(env.app_data() / "zarvo-state.json");
  EXPECT_EQ(stored.settings["workspace_dir"], (env.home() / ".zarvo").string());
  auto receipt = read_runtime_state(env.app_data());
  ASSERT_TRUE(receipt);
  EXPECT_FALSE(receipt->unclean_shutdown);
}

TEST(StartupProgram, RunLeftRunningIsClosedAndCounted) {
  testing::TempEnv env;
  fs::path store_path = env.app_data() / "zarvo-state.json";
  fs::create_directories(env.app_data());
  AppStore store = testing::initial_local_store();
  AgentRunStart start;
  start.source = "chat";
  start.runtime_mode = "chat";
  AgentRunRecord run_record = start_agent_run(store, start);
  ASSERT_TRUE(is_active_agent_run_status(run_record.status));
  ASSERT_TRUE(persist_app_store(store_path, store).ok());

  auto run = testing::run_headless(ZARVO_PROGRAM, invoke_line(1, "app:get-version"));
  ASSERT_EQ(run.exit_code, 0) << run.out;

  AppStore after = load_app_store(store_path);
  ASSERT_EQ(after.agent_runs.size(), 1u);
  EXPECT_EQ(after.agent_runs[0].status, "failed");
  EXPECT_EQ(after.agent_runs[0].error, "agent run interrupted by application restart");
  auto counted = find_record(log_records(env.app_data()), "startup.agent_runs_interrupted");
  ASSERT_TRUE(counted);
  EXPECT_EQ((*counted)["fields"], (Json{{"count", 1}}));
  EXPECT_EQ((*counted)["message"], "Marked 1 active agent run(s) as interrupted");
  EXPECT_EQ((*counted)["category"], "agent_runs");
}

// The earlier product's database under the config folder and two loose
// Markdown manuscripts (one beside a package of its name): both needs are
// reported, and the database is left exactly as it was.
TEST(StartupProgram, LegacyDataMakesTheMigrationPending) {
  testing::TempEnv env;
  fs::path db = env.config_home() / "zarvo-desktop" / "zarvo.db";
  testing::exec_sql(db,
                    "create table chat_sessions (id text); insert into chat_sessions values ('c1');"
                    "create table settings (api_key text); insert into settings values ('k');");
  const std::string db_bytes = testing::read_file(db);
  const auto db_time = fs::last_write_time(db);
  write_loose_manuscripts(env);

  auto run = testing::run_headless(ZARVO_PROGRAM, invoke_line(1, "app:startup-migration-status"));
  ASSERT_EQ(run.exit_code, 0) << run.out;
  auto replies = testing::replies_by_id(run.out);
  const Json& status = replies["1"]["value"];
  EXPECT_EQ(status["status"], "pending") << run.out;
  EXPECT_EQ(status["needsDbImport"], true);
  EXPECT_EQ(status["needsProjectUpgrade"], true);
  EXPECT_EQ(status["shouldShowModal"], true);
  EXPECT_EQ(status["legacyDbPath"], db.string());
  EXPECT_EQ(status["legacyMarkdownCount"], 2);
  EXPECT_EQ(status["legacyWorkspacePath"], (env.home() / ".zarvo").string());
  EXPECT_EQ(status["message"],
            "检测到旧版数据库，同时发现 2 个旧版 Markdown 稿件。需要把数据库导入到新版状态，并把这些 `.md` "
            "自动升级成稿件文件夹。");
  EXPECT_EQ(testing::read_file(db), db_bytes);
  EXPECT_EQ(fs::last_write_time(db), db_time);
  EXPECT_EQ(std::distance(fs::directory_iterator(db.parent_path()), fs::directory_iterator()), 1);
}

// Only loose manuscripts: the run upgrades one, skips the one beside a
// package of its name, writes its receipt and ends "completed"; the next
// start proposes the skipped file alone.
TEST(StartupProgram, MigrationUpgradesLooseManuscripts) {
  testing::TempEnv env;
  fs::path manuscripts = write_loose_manuscripts(env);

  auto run = testing::run_headless(ZARVO_PROGRAM, invoke_line(1, "app:startup-migration-start"));
  ASSERT_EQ(run.exit_code, 0) << run.out;
  auto replies = testing::replies_by_id(run.out);
  EXPECT_EQ(replies["1"]["value"]["status"], "running") << run.out;
  EXPECT_EQ(replies["1"]["value"]["progress"], 0.02);

  auto stages = events_named(run.out, "app:startup-migration-status");
  std::vector<std::string> steps;
  for (const Json& stage : stages) steps.push_back(stage["currentStep"].is_string() ? stage["currentStep"] : "");
  EXPECT_EQ(steps, (std::vector<std::string>{"准备迁移", "准备迁移", "检查当前工作区", "升级工程文件", "升级工程文件",
                                             "保存新版数据", "迁移完成"}))
      << run.out;
  ASSERT_FALSE(stages.empty());
  const Json& done = stages.back();
  EXPECT_EQ(done["status"], "completed");
  EXPECT_EQ(done["progress"], 1.0);
  EXPECT_EQ(done["needsProjectUpgrade"], false);
  EXPECT_EQ(done["message"], "旧稿件工程升级完成。已升级 1 个 Markdown 稿件，跳过 1 个已有同名工程的文件。");
  EXPECT_EQ(done["projectUpgradeCounts"], (Json{{"found", 2}, {"upgraded", 1}, {"skipped", 1}}));
  EXPECT_TRUE(done["importedCounts"].is_null());

  EXPECT_TRUE(fs::exists(manuscripts / "idea" / "manifest.json"));
  EXPECT_EQ(testing::read_file(manuscripts / "idea" / "content.md"), "# idea");
  EXPECT_FALSE(fs::exists(manuscripts / "idea.md"));
  EXPECT_TRUE(fs::exists(manuscripts / "plan.md"));
  Json receipt = read_receipt(env);
  EXPECT_EQ(receipt["status"], "completed") << receipt.dump();
  EXPECT_EQ(receipt["version"], 2);
  EXPECT_TRUE(receipt["importedCounts"].is_null());
  EXPECT_TRUE(receipt["completedAt"].is_string());

  auto next = testing::run_headless(ZARVO_PROGRAM, invoke_line(1, "app:startup-migration-status"));
  auto again = testing::replies_by_id(next.out)["1"]["value"];
  EXPECT_EQ(again["status"], "pending") << next.out;
  EXPECT_EQ(again["legacyMarkdownCount"], 1);
}

// A database import whose account step cannot run (the stored sign-in cannot
// be written: a folder holds the cache file's name) ends "failed" with its
// text, leaves the store as it was and can be started again.
TEST(StartupProgram, FailedMigrationLeavesTheStoreAndCanStartAgain) {
  testing::TempEnv env;
  fs::path db = env.config_home() / "zarvo-desktop" / "zarvo.db";
  testing::exec_sql(db,
                    "create table chat_sessions (id text, title text); insert into chat_sessions values ('c1', 't');");
  const std::string db_bytes = testing::read_file(db);
  AppStore signed_in = testing::initial_local_store();
  signed_in.settings["zarvo_auth_session_json"] = Json{{"accessToken", "stored-access-token"}}.dump();
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(signed_in));
  fs::create_directories(env.app_data() / "auth-state.json" / "blocker");

  auto run = testing::run_headless(ZARVO_PROGRAM, invoke_line(1, "app:startup-migration-start"));
  ASSERT_EQ(run.exit_code, 0) << run.out;
  auto stages = events_named(run.out, "app:startup-migration-status");
  ASSERT_FALSE(stages.empty()) << run.out;
  const Json& failed = stages.back();
  EXPECT_EQ(failed["status"], "failed") << run.out;
  EXPECT_EQ(failed["currentStep"], "迁移失败");
  const Json write_error = failed["error"];
  ASSERT_TRUE(write_error.is_string() && !write_error.get<std::string>().empty()) << run.out;
  EXPECT_NE(write_error, "official auth runtime not available");
  EXPECT_EQ(failed["message"], "上次数据库导入没有完成，可以重新开始。");
  EXPECT_EQ(failed["needsDbImport"], true);
  EXPECT_EQ(failed["progress"], 0);

  AppStore stored = load_app_store(env.app_data() / "zarvo-state.json");
  EXPECT_TRUE(stored.chat_sessions.empty());
  EXPECT_FALSE(stored.legacy_imported_at.has_value());
  EXPECT_EQ(testing::read_file(db), db_bytes);
  Json receipt = read_receipt(env);
  EXPECT_EQ(receipt["status"], "failed");
  EXPECT_EQ(receipt["lastError"], write_error);
  EXPECT_EQ(receipt["legacyDbPath"], db.string());

  // The next start reports the failure and offers the import again.
  auto next = testing::run_headless(ZARVO_PROGRAM, invoke_line(1, "app:startup-migration-status"));
  auto again = testing::replies_by_id(next.out)["1"]["value"];
  EXPECT_EQ(again["status"], "failed") << next.out;
  EXPECT_EQ(again["needsDbImport"], true);
  EXPECT_EQ(again["error"], write_error);
}

// Defaults initialised but the model configuration file deleted: start-up
// writes it again from the settings and loads it.
TEST(StartupProgram, DeletedModelConfigurationIsWrittenAgain) {
  testing::TempEnv env;
  fs::path store_path = env.app_data() / "zarvo-state.json";
  fs::create_directories(env.app_data());
  AppStore store = testing::initial_local_store();
  store.settings["ai_model_defaults_initialized_at"] = "1700000000000";
  ASSERT_TRUE(persist_app_store(store_path, store).ok());
  ASSERT_FALSE(fs::exists(model_config_path(store_path)));

  auto run = testing::run_headless(ZARVO_PROGRAM, invoke_line(1, "app:get-version"));
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(fs::exists(model_config_path(store_path)));
  auto records = log_records(env.app_data());
  EXPECT_FALSE(find_record(records, "startup.model_config_load_failed"));
  EXPECT_FALSE(find_record(records, "startup.model_config_user_settings_sync_failed"));
  // Not a first run: the official defaults are not fetched.
  EXPECT_FALSE(find_record(records, "startup.model_config_default_models_fetch_failed"));
}

// A store file that cannot be read is moved aside before start-up saves the
// defaults, never overwritten.
TEST(StartupProgram, UnreadableStoreIsMovedAsideBeforeTheSave) {
  testing::TempEnv env;
  fs::path store_path = env.app_data() / "zarvo-state.json";
  const std::string broken = "{\"chatSessions\": [ this is not JSON";
  testing::write_file(store_path, broken);
  // The broken store cannot name the loopback official address.
  testing::LoopbackOnlyRequests local_only;

  auto run = testing::run_headless(ZARVO_PROGRAM, invoke_line(1, "app:get-version"));
  ASSERT_EQ(run.exit_code, 0) << run.out;

  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(env.app_data()))
    if (entry.path().filename().string().rfind("zarvo-state.json.corrupt-", 0) == 0) aside.push_back(entry.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(testing::read_file(aside[0]), broken);
  Json saved = Json::parse(testing::read_file(store_path), nullptr, false);
  ASSERT_TRUE(saved.is_object()) << testing::read_file(store_path);
  EXPECT_EQ(saved["settings"]["workspace_dir"], (env.home() / ".zarvo").string());
}

}  // namespace
}  // namespace zarvo
