// The real program against hostile files in its folders: pipes in place of
// the store, the credential key or the earlier product's database, a legacy
// database whose view never ends, one whose rows the store could not write
// back, and an exit while the last write is still to come.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "legacy_import/sqlite_fixture.h"
#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessSession;
using testing::reply_value;

void make_fifo(const fs::path& path) {
  fs::create_directories(path.parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

size_t entries_starting(const fs::path& folder, const std::string& prefix) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) ++count;
  return count;
}

// Starts the migration and waits for its end; its last status.
Json run_migration(HeadlessSession& zarvo, int id) {
  Json started = reply_value(zarvo.invoke(id, "app:startup-migration-start", Json::object()));
  EXPECT_EQ(started["status"], "running") << started;
  Json last = zarvo.wait_for([](const Json& line) {
    if (line.value("event", "") != "app:startup-migration-status") return false;
    const Json& status = line["payload"]["status"];
    return status == "completed" || status == "failed";
  });
  return last.is_object() ? last["payload"] : Json();
}

TEST(HostileFiles, APipeInPlaceOfTheStoreDoesNotHoldTheStart) {
  testing::TempEnv env(testing::TempEnv::Store::None);
  testing::LoopbackOnlyRequests loopback;
  make_fifo(env.app_data() / "zarvo-state.json");
  HeadlessSession zarvo(ZARVO_PROGRAM);
  EXPECT_TRUE(reply_value(zarvo.invoke(1, "app:get-version", Json::object())).is_string());
  EXPECT_EQ(zarvo.finish(), 0);
  EXPECT_EQ(entries_starting(env.app_data(), "zarvo-state.json.corrupt-"), 1u);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(env.app_data() / "zarvo-state.json")));
}

// The store holds a sealed key, so start-up needs the credential key, whose
// name a pipe has taken.
TEST(HostileFiles, APipeInPlaceOfTheCredentialKeyDoesNotHoldTheStart) {
  testing::TempEnv env;
  AppStore store = testing::initial_local_store();
  store.settings["zarvo_auth_api_keys_json"] = R"([{"id":"k1","apiKey":"sk-sealed-0123456789"}])";
  ASSERT_TRUE(persist_app_store(env.app_data() / "zarvo-state.json", store).ok());
  ASSERT_EQ(testing::read_file(env.app_data() / "zarvo-state.json").find("sk-sealed-0123456789"), std::string::npos);
  fs::remove(env.app_data() / "credential.key");
  make_fifo(env.app_data() / "credential.key");
  HeadlessSession zarvo(ZARVO_PROGRAM);
  EXPECT_TRUE(reply_value(zarvo.invoke(1, "app:get-version", Json::object())).is_string());
  EXPECT_EQ(zarvo.finish(), 0);
  EXPECT_EQ(entries_starting(env.app_data(), "credential.key.corrupt-"), 1u);
}

TEST(HostileFiles, APipeNamedLikeTheLegacyDatabaseIsPassedOver) {
  testing::TempEnv env;
  make_fifo(env.config_home() / "zarvo-desktop" / "zarvo.db");
  HeadlessSession zarvo(ZARVO_PROGRAM);
  Json status = reply_value(zarvo.invoke(1, "app:startup-migration-status", Json::object()));
  EXPECT_EQ(status["needsDbImport"], false) << status;
  EXPECT_EQ(zarvo.finish(), 0);
}

// A view over a recursive query without end: detection and import each stop
// at their time budget (shortened here), and the status says why.
TEST(HostileFiles, AnEndlessLegacyViewEndsInAFailedStatus) {
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("ZARVO_LEGACY_DB_TIME_BUDGET_MS", "200");
  testing::exec_sql(env.config_home() / "zarvo-desktop" / "zarvo.db", R"(
    create table settings (model_name text);
    insert into settings values ('old-model');
    create view chat_messages as
      with recursive counter(n) as (select 1 union all select n + 1 from counter)
      select n as id, 'c1' as session_id from counter where n < 0;
  )");
  HeadlessSession zarvo(ZARVO_PROGRAM);
  Json pending = reply_value(zarvo.invoke(1, "app:startup-migration-status", Json::object()));
  EXPECT_EQ(pending["needsDbImport"], true) << pending;
  Json done = run_migration(zarvo, 2);
  EXPECT_EQ(done["status"], "failed") << done;
  EXPECT_EQ(done["error"], "legacy database took too long") << done;
  EXPECT_EQ(zarvo.finish(), 0);
}

// A legacy column nested deeper than the store can write: the import fails
// with nothing applied, and the store goes on saving what the user changes.
TEST(HostileFiles, AnImportTheStoreCouldNotWriteLeavesTheStoreAsItWas) {
  testing::TempEnv env;
  // {"v": […]}: 127 levels, one more than the store writes.
  std::string nested = std::string(126, '[') + "1" + std::string(126, ']');
  testing::exec_sql(env.config_home() / "zarvo-desktop" / "zarvo.db",
                    "create table chat_sessions (id text, title text, created_at integer, updated_at integer, "
                    "metadata text);\n"
                    "insert into chat_sessions values ('deep', 'Deep', 1, 2, '{\"v\":" +
                        nested + "}');\n");
  {
    HeadlessSession zarvo(ZARVO_PROGRAM);
    Json done = run_migration(zarvo, 1);
    EXPECT_EQ(done["status"], "failed") << done;
    EXPECT_NE(done["error"].get<std::string>().find("nested more than 126 levels"), std::string::npos) << done;
    Json saved = reply_value(zarvo.invoke(2, "db:save-settings", Json{{"image_quality", "after-import"}}));
    EXPECT_EQ(saved, (Json{{"success", true}}));
    EXPECT_EQ(zarvo.finish(), 0);
  }
  AppStore stored = load_app_store(env.app_data() / "zarvo-state.json");
  EXPECT_EQ(stored.settings.value("image_quality", ""), "after-import");
  for (const ChatSessionRecord& session : stored.chat_sessions) EXPECT_NE(session.id, "deep");
}

// The last change's write comes later than the old exit waited (3 s): the
// exit waits for it.
TEST(HostileFiles, AnOrderlyExitWaitsForTheLastWrite) {
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("ZARVO_STORE_WRITER_DELAY_MS", "3500");
  {
    HeadlessSession zarvo(ZARVO_PROGRAM);
    reply_value(zarvo.invoke(1, "spaces:create", Json{{"name", "退出前的空间"}}));
    EXPECT_EQ(zarvo.finish(), 0);
  }
  AppStore stored = load_app_store(env.app_data() / "zarvo-state.json");
  std::vector<std::string> names;
  for (const SpaceRecord& space : stored.spaces) names.push_back(space.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "退出前的空间"), names.end());
}

}  // namespace
}  // namespace zarvo
