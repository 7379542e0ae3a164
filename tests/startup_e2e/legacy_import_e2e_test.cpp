// The earlier product's database and two loose manuscripts, imported by the
// real program: the pending status, the run's stages, the records in the
// store, the receipt, the untouched source, and a second import after the
// database changed on disk that adds nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/session_store.h"
#include "app_state/store_access.h"
#include "app_state/store_load.h"
#include "legacy_import/sqlite_fixture.h"
#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

const std::string kLegacyDatabase = std::string(testing::kLegacyMemoriesToolsArchives) + R"(
  create table settings (api_key text, model_name text, workspace_dir text, proxy_url text);
  insert into settings values ('sk-legacy-0123456789', 'old-model', 'relative/work', null);
  create table spaces (id text, name text, created_at integer, updated_at integer);
  insert into spaces values ('trip', '旅行', 1, 30), ('   ', 'blank', 2, 20), ('..', 'escape', 3, 10);
  create table chat_sessions (id text, title text, created_at integer, updated_at integer, metadata text);
  insert into chat_sessions values ('c1', null, 1, 2, '{"advisorId":"a"}'), ('c2', 'Trip', 3, 4, null);
  create table chat_messages (id text, session_id text, role text, content text, timestamp integer);
  insert into chat_messages values ('m2', 'c1', null, 'later', 20), ('m1', 'c1', 'user', 'first', 10),
                                   ('m3', 'c2', 'user', 'hello', 30);
)";

int64_t mtime_ms(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

size_t entries_in(const fs::path& folder) {
  return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The stored store with every session's rows loaded from its file.
AppStore load_store_whole(const fs::path& store_path, const fs::path& workspace_root) {
  auto state = make_app_state(store_path, std::make_unique<AppStore>(load_app_store(store_path)), workspace_root);
  auto ids = with_store(*state, [](const AppStore& store) {
    std::vector<std::string> out;
    for (const ChatSessionRecord& session : store.chat_sessions) out.push_back(session.id);
    return out;
  });
  if (ids.ok())
    for (const std::string& id : *ids) lazy_load_session(*state, id);
  auto copy = with_store(*state, [](const AppStore& store) { return store; });
  return copy.ok() ? *copy : AppStore{};
}

Json read_receipt(const testing::TempEnv& env) {
  return Json::parse(testing::read_file(env.app_data() / "migrations" / "db-import-v1.json"), nullptr, false);
}

Json migration_status(const char* program) {
  testing::HeadlessSession zarvo(program);
  Json status = testing::reply_value(zarvo.invoke(1, "app:startup-migration-status", Json::object()));
  EXPECT_EQ(zarvo.finish(), 0);
  return status;
}

// Starts the migration and waits for its end; the status events in order.
std::vector<Json> run_migration(const char* program) {
  testing::HeadlessSession zarvo(program);
  Json started = testing::reply_value(zarvo.invoke(1, "app:startup-migration-start", Json::object()));
  EXPECT_EQ(started["status"], "running") << started;
  zarvo.wait_for([](const Json& line) {
    if (line.value("event", "") != "app:startup-migration-status") return false;
    const Json& status = line["payload"]["status"];
    return status == "completed" || status == "failed";
  });
  EXPECT_EQ(zarvo.finish(), 0);
  return zarvo.events("app:startup-migration-status");
}

TEST(LegacyImportProgram, ImportsTheDatabaseAndUpgradesTheManuscripts) {
  testing::TempEnv env;
  const fs::path db = env.config_home() / "zarvo-desktop" / "zarvo.db";
  testing::exec_sql(db, kLegacyDatabase);
  const std::string db_bytes = testing::read_file(db);
  const auto db_time = fs::last_write_time(db);
  const fs::path manuscripts = env.home() / ".zarvo" / "spaces" / "default" / "manuscripts";
  testing::write_file(manuscripts / "idea.md", "# idea");
  testing::write_file(manuscripts / "plan.md", "plan");
  testing::write_file(manuscripts / "plan" / "manifest.json", "{}");

  Json pending = migration_status(ZARVO_PROGRAM);
  EXPECT_EQ(pending["status"], "pending") << pending;
  EXPECT_EQ(pending["needsDbImport"], true);
  EXPECT_EQ(pending["needsProjectUpgrade"], true);
  EXPECT_EQ(pending["legacyDbPath"], db.string());
  EXPECT_EQ(pending["legacyMarkdownCount"], 2);

  std::vector<Json> stages = run_migration(ZARVO_PROGRAM);
  std::vector<std::string> steps;
  for (const Json& stage : stages) steps.push_back(stage["currentStep"].is_string() ? stage["currentStep"] : "");
  EXPECT_EQ(steps, (std::vector<std::string>{"准备迁移", "准备迁移", "导入数据库记录", "同步认证与空间数据",
                                             "升级工程文件", "升级工程文件", "保存新版数据", "迁移完成"}));
  ASSERT_FALSE(stages.empty());
  const Json& done = stages.back();
  ASSERT_EQ(done["status"], "completed") << done;
  EXPECT_EQ(done["progress"], 1.0);
  EXPECT_EQ(done["needsDbImport"], false);
  EXPECT_EQ(done["message"],
            "旧版数据库导入完成，旧稿件工程升级也已完成。已升级 1 个 Markdown 稿件，跳过 1 个已有同名工程的文件。");
  EXPECT_EQ(done["projectUpgradeCounts"], (Json{{"found", 2}, {"upgraded", 1}, {"skipped", 1}}));
  const Json counts = done["importedCounts"];
  EXPECT_EQ(counts["chatSessions"], 2) << counts;
  EXPECT_EQ(counts["chatMessages"], 3);
  EXPECT_EQ(counts["toolResults"], 2);
  EXPECT_EQ(counts["memories"], 2);
  EXPECT_EQ(counts["archiveProfiles"], 1);
  EXPECT_EQ(counts["archiveSamples"], 1);

  const fs::path store_path = env.app_data() / "zarvo-state.json";
  const fs::path workspace = env.home() / ".zarvo";
  AppStore stored = load_store_whole(store_path, workspace);
  EXPECT_EQ(stored.settings["api_key"], "sk-legacy-0123456789");
  EXPECT_EQ(stored.settings["model_name"], "old-model");
  EXPECT_EQ(stored.settings["workspace_dir"], (env.home() / ".zarvo").string());
  std::vector<std::string> space_ids;
  for (const SpaceRecord& space : stored.spaces) space_ids.push_back(space.id);
  EXPECT_EQ(std::count(space_ids.begin(), space_ids.end(), ".."), 0);
  EXPECT_EQ(std::count(space_ids.begin(), space_ids.end(), ""), 0);
  EXPECT_EQ(std::count(space_ids.begin(), space_ids.end(), "   "), 0);
  ASSERT_EQ(stored.chat_messages.size(), 3u);
  std::map<std::string, std::string> roles;
  for (const ChatMessageRecord& message : stored.chat_messages) roles[message.id] = message.role;
  EXPECT_EQ(roles, (std::map<std::string, std::string>{{"m1", "user"}, {"m2", "assistant"}, {"m3", "user"}}));
  ASSERT_EQ(stored.session_tool_results.size(), 2u);
  std::map<std::string, bool> success;
  for (const SessionToolResultRecord& result : stored.session_tool_results) success[result.id] = result.success;
  EXPECT_EQ(success, (std::map<std::string, bool>{{"t1", true}, {"t2", false}}));
  ASSERT_EQ(stored.archive_samples.size(), 1u);
  EXPECT_EQ(stored.legacy_import_source, db.string());

  Json receipt = read_receipt(env);
  EXPECT_EQ(receipt["status"], "completed") << receipt;
  EXPECT_EQ(receipt["version"], 2);
  EXPECT_EQ(receipt["legacyDbPath"], db.string());
  EXPECT_EQ(receipt["sourceFingerprint"],
            db.string() + ":" + std::to_string(db_bytes.size()) + ":" + std::to_string(mtime_ms(db)));
  EXPECT_EQ(receipt["importedCounts"], counts);
  EXPECT_EQ(receipt["projectUpgradeCounts"], done["projectUpgradeCounts"]);

  EXPECT_EQ(testing::read_file(manuscripts / "idea" / "content.md"), "# idea");
  EXPECT_FALSE(fs::exists(manuscripts / "idea.md"));
  EXPECT_TRUE(fs::exists(manuscripts / "plan.md"));

  // The source database is read, never written.
  EXPECT_EQ(testing::read_file(db), db_bytes);
  EXPECT_EQ(fs::last_write_time(db), db_time);
  EXPECT_EQ(entries_in(db.parent_path()), 1u);

  // The next start proposes the skipped manuscript alone.
  Json next = migration_status(ZARVO_PROGRAM);
  EXPECT_EQ(next["status"], "pending") << next;
  EXPECT_EQ(next["needsDbImport"], false);
  EXPECT_EQ(next["needsProjectUpgrade"], true);
  EXPECT_EQ(next["legacyMarkdownCount"], 1);

  // A database changed on disk is offered again; importing it adds nothing.
  fs::last_write_time(db, db_time + std::chrono::seconds(5));
  Json touched = migration_status(ZARVO_PROGRAM);
  EXPECT_EQ(touched["needsDbImport"], true) << touched;
  std::vector<Json> again = run_migration(ZARVO_PROGRAM);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again.back()["status"], "completed") << again.back();
  EXPECT_EQ(again.back()["importedCounts"], counts);
  AppStore after = load_store_whole(store_path, workspace);
  EXPECT_EQ(after.chat_messages.size(), 3u);
  EXPECT_EQ(after.session_tool_results.size(), 2u);
  EXPECT_EQ(after.chat_sessions.size(), 2u);
  EXPECT_EQ(after.spaces.size(), stored.spaces.size());
  EXPECT_EQ(read_receipt(env)["sourceFingerprint"],
            db.string() + ":" + std::to_string(db_bytes.size()) + ":" + std::to_string(mtime_ms(db)));
  EXPECT_EQ(testing::read_file(db), db_bytes);
}

}  // namespace
}  // namespace zarvo
