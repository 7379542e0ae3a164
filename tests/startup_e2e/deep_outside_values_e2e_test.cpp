// Values nested a million levels deep in what start-up reads from outside,
// through the real program: a column of the earlier product's database and
// the store file. The program neither crashes nor loses the rest.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "legacy_import/sqlite_fixture.h"
#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr size_t kDeep = 1000000;

std::string deep_array_text() { return std::string(kDeep, '[') + std::string(kDeep, ']'); }

// A session whose metadata column nests a million arrays is imported with
// that column kept as the text it is, beside a session whose metadata is
// ordinary JSON.
TEST(DeepOutsideValues, ALegacyColumnIsImportedAsText) {
  testing::TempEnv env;
  const fs::path db = env.config_home() / "zarvo-desktop" / "zarvo.db";
  testing::exec_sql(db, R"(
    create table chat_sessions (id text, title text, created_at integer, updated_at integer, metadata text);
    insert into chat_sessions values ('deep', 'Deep', 1, 2, ')" +
                            deep_array_text() + R"('),
                                     ('flat', 'Flat', 3, 4, '{"advisorId":"a"}');
  )");

  testing::HeadlessSession zarvo(ZARVO_PROGRAM);
  Json started = testing::reply_value(zarvo.invoke(1, "app:startup-migration-start", Json::object()));
  EXPECT_EQ(started["status"], "running") << started;
  Json done = zarvo.wait_for([](const Json& line) {
    if (line.value("event", "") != "app:startup-migration-status") return false;
    const Json& status = line["payload"]["status"];
    return status == "completed" || status == "failed";
  });
  EXPECT_EQ(done["payload"]["status"], "completed") << done["payload"].dump();
  EXPECT_EQ(zarvo.finish(), 0);

  AppStore stored = load_app_store(env.app_data() / "zarvo-state.json");
  ASSERT_EQ(stored.chat_sessions.size(), 2u);
  for (const ChatSessionRecord& session : stored.chat_sessions) {
    if (session.id == "deep") EXPECT_EQ(session.metadata, Json(deep_array_text()));
    else EXPECT_EQ(session.metadata, (Json{{"advisorId", "a"}}));
  }
}

// A store file nested a million levels deep is kept aside, and the program
// starts on a fresh store.
TEST(DeepOutsideValues, AStoreFileIsKeptAside) {
  testing::TempEnv env;
  testing::LoopbackOnlyRequests loopback;
  const fs::path store = env.app_data() / "zarvo-state.json";
  testing::write_file(store, deep_array_text());

  testing::HeadlessSession zarvo(ZARVO_PROGRAM);
  Json settings = testing::reply_value(zarvo.invoke(1, "db:get-settings", Json::object()));
  EXPECT_TRUE(settings.is_object()) << settings.dump().substr(0, 200);
  EXPECT_EQ(zarvo.finish(), 0);

  size_t aside = 0;
  for (const auto& entry : fs::directory_iterator(store.parent_path()))
    if (testing::read_file(entry.path()) == deep_array_text()) ++aside;
  EXPECT_EQ(aside, 1u);
}

}  // namespace
}  // namespace zarvo
