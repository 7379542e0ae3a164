// The import of the earlier product's database into a store value, against a
// real SQLite fixture: the row rules, settings merged, unsafe space ids
// passed over, lists filled only while empty, and the stamps.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "legacy_import/legacy_database_import.h"
#include "legacy_import/legacy_import_tables.h"
#include "legacy_import/sqlite_fixture.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::exec_sql;

TEST(LegacyRowRules, EachRuleWithItsFallback) {
  struct Case {
    const char* name;
    const LegacyTable& table;
    Json row;
    Json expected;  // the members of the record object that the case is about
  } cases[] = {
      {"text or default: empty text kept, number and null fall back", legacy_chat_sessions_table(),
       Json{{"id", ""}, {"title", 5}, {"created_at", nullptr}, {"updated_at", "9"}},
       Json{{"id", ""}, {"title", "New Chat"}, {"createdAt", "0"}, {"updatedAt", "9"}}},
      {"integer text of a millisecond count", legacy_chat_messages_table(),
       Json{{"timestamp", 1700000000123}, {"role", "user"}}, Json{{"createdAt", "1700000000123"}, {"role", "user"}}},
      {"integer text of a fraction is 0", legacy_chat_messages_table(), Json{{"timestamp", 1.5}},
       Json{{"createdAt", "0"}, {"role", "assistant"}, {"content", ""}}},
      {"flags: 2 is true, null and text are false", legacy_tool_results_table(),
       Json{{"success", 2}, {"truncated", "1"}, {"original_chars", -4}, {"prompt_chars", 1e3}},
       Json{{"success", true}, {"truncated", false}, {"originalChars", -4}}},
      {"integer above the signed range falls back", legacy_wander_history_table(),
       Json{{"created_at", 18446744073709551615ull}}, Json{{"createdAt", 0}}},
      {"text lists: good, not an array, wrong element", legacy_archive_samples_table(),
       Json{{"tags", "[\"a\",\"b\"]"}, {"images", "[1]"}, {"is_featured", 3}},
       Json{{"tags", {"a", "b"}}, {"images", Json::array()}, {"isFeatured", 3}}},
      {"JSON column: text parsed, other text kept", legacy_transcript_records_table(),
       Json{{"payload", " {\"k\": 1} "}, {"created_at", 7}}, Json{{"payload", {{"k", 1}}}, {"createdAt", 7}}},
  };
  for (const Case& c : cases) {
    Json object = legacy_record_object(c.table, c.row);
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(object[key], value) << c.name << ": " << key;
  }
  // Optional members are left out when the row has nothing for them.
  Json tool = legacy_record_object(legacy_tool_results_table(), Json{{"command", nullptr}});
  for (const char* key : {"command", "resultText", "promptChars", "payload"}) EXPECT_FALSE(tool.contains(key)) << key;
  Json memory = legacy_record_object(legacy_user_memories_table(), Json{{"tags", "not json"}});
  EXPECT_EQ(memory["tags"], Json::array());
  EXPECT_EQ(memory["scope"], "user");
  EXPECT_EQ(memory["source"], (Json{{"kind", "legacy_import"}}));
  EXPECT_EQ(memory["confidence"], 0.75);
  EXPECT_FALSE(memory.contains("updatedAt"));
}

class LegacyImportTest : public ::testing::Test {
 protected:
  testing::TempEnv env;
  fs::path db = env.root() / "legacy" / "zarvo.db";
};

const std::string kFixture = std::string(testing::kLegacyMemoriesToolsArchives) + R"(
  create table settings (api_key text, model_name text, workspace_dir text, active_space_id text, proxy_url text,
                         unrelated text);
  insert into settings values ('sk-legacy-0123456789', 'old-model', 'relative/work', '  s1  ', null, 'x');
  create table spaces (id text, name text, created_at integer, updated_at integer);
  insert into spaces values ('s1', '旅行', 1, 30), ('   ', 'blank', 2, 20), ('..', 'escape', 3, 10),
                            ('a/b', 'slash', 4, 5), (' s2 ', null, 5, 1);
  create table chat_sessions (id text, title text, created_at integer, updated_at integer, metadata text);
  insert into chat_sessions values ('c1', null, 1, 2, '{"advisorId":"a"}'), ('c2', 'Trip', 3, 4, 'plain words');
  create table chat_messages (id text, session_id text, role text, content text, timestamp integer);
  insert into chat_messages values ('m2', 'c1', null, 'later', 20), ('m1', 'c1', 'user', 'first', 10);
)";

TEST_F(LegacyImportTest, ImportsTheFixtureIntoAFreshStore) {
  exec_sql(db, kFixture);
  AppStore store = initial_app_store();
  store.settings = Json{{"workspace_dir", (env.home() / ".zarvo").string()}, {"model_name", "current"}};
  ASSERT_TRUE(import_legacy_database(store, db).ok());

  EXPECT_EQ(store.settings["api_key"], "sk-legacy-0123456789");
  EXPECT_EQ(store.settings["model_name"], "old-model");
  EXPECT_TRUE(store.settings["proxy_url"].is_null());
  EXPECT_FALSE(store.settings.contains("unrelated"));
  // A relative workspace folder is not taken over.
  EXPECT_EQ(store.settings["workspace_dir"], (env.home() / ".zarvo").string());

  ASSERT_EQ(store.spaces.size(), 2u);
  EXPECT_EQ(store.spaces[0].id, "s1");
  EXPECT_EQ(store.spaces[0].name, "旅行");
  EXPECT_EQ(store.spaces[0].updated_at, "30");
  EXPECT_EQ(store.spaces[1].id, "s2");
  EXPECT_EQ(store.spaces[1].name, "未命名空间");
  EXPECT_EQ(store.active_space_id, "s1");

  ASSERT_EQ(store.chat_sessions.size(), 2u);
  EXPECT_EQ(store.chat_sessions[0].id, "c2");  // newest first
  EXPECT_EQ(store.chat_sessions[0].metadata, Json("plain words"));
  EXPECT_EQ(store.chat_sessions[1].title, "New Chat");
  EXPECT_EQ(store.chat_sessions[1].metadata, (Json{{"advisorId", "a"}}));
  ASSERT_EQ(store.chat_messages.size(), 2u);
  EXPECT_EQ(store.chat_messages[0].id, "m1");  // oldest first
  EXPECT_EQ(store.chat_messages[1].role, "assistant");
  EXPECT_EQ(store.chat_messages[1].created_at, "20");

  ASSERT_EQ(store.memories.size(), 2u);
  EXPECT_EQ(store.memories[0].id, "u2");
  EXPECT_TRUE(store.memories[0].tags.empty());
  EXPECT_EQ(store.memories[1].tags, std::vector<std::string>{"drink"});
  EXPECT_EQ(store.memories[1].type, "general");
  ASSERT_EQ(store.session_tool_results.size(), 2u);
  EXPECT_TRUE(store.session_tool_results[0].success);
  EXPECT_FALSE(store.session_tool_results[1].success);
  ASSERT_EQ(store.archive_profiles.size(), 1u);
  EXPECT_EQ(store.archive_profiles[0].name, "未命名档案");
  EXPECT_EQ(store.archive_profiles[0].tone_tags, std::vector<std::string>{"warm"});
  ASSERT_EQ(store.archive_samples.size(), 1u);
  EXPECT_EQ(store.archive_samples[0].title, "Sample");
  EXPECT_TRUE(store.session_checkpoints.empty());  // no such table
  EXPECT_EQ(store.legacy_import_source, db.string());
  EXPECT_TRUE(store.legacy_imported_at.has_value());

  // A second import merges the settings again and adds nothing.
  store.settings["model_name"] = "changed";
  ASSERT_TRUE(import_legacy_database(store, db).ok());
  EXPECT_EQ(store.settings["model_name"], "old-model");
  EXPECT_EQ(store.chat_messages.size(), 2u);
  EXPECT_EQ(store.memories.size(), 2u);
  EXPECT_EQ(store.spaces.size(), 2u);
}

TEST_F(LegacyImportTest, FilledListsAndTwoSpacesStayAsTheyAre) {
  exec_sql(db, kFixture);
  AppStore store = initial_app_store();
  store.settings = Json{{"workspace_dir", (env.home() / ".zarvo").string()}};
  store.spaces = {SpaceRecord{"default", "默认空间", "0", "0"}, SpaceRecord{"mine", "Mine", "0", "0"}};
  ChatMessageRecord kept;
  kept.id = "kept";
  kept.session_id = "s";
  store.chat_messages.push_back(kept);
  ASSERT_TRUE(import_legacy_database(store, db).ok());
  ASSERT_EQ(store.spaces.size(), 2u);
  EXPECT_EQ(store.spaces[1].id, "mine");
  ASSERT_EQ(store.chat_messages.size(), 1u);
  EXPECT_EQ(store.chat_messages[0].id, "kept");
  EXPECT_EQ(store.chat_sessions.size(), 2u);
  // "s1" is no space of this store.
  EXPECT_EQ(store.active_space_id, "default");
}

// What changed in the store between reading and applying survives: the
// rules are applied to the store as it is then.
TEST_F(LegacyImportTest, ChangesMadeAfterTheReadSurviveTheApply) {
  exec_sql(db, kFixture);
  auto data = read_legacy_import(db);
  ASSERT_TRUE(data.ok()) << data.error();
  AppStore store = initial_app_store();
  store.settings = Json{{"theme", "dark"}, {"model_name", "current"}};
  ChatSessionRecord meanwhile;
  meanwhile.id = "new-session";
  store.chat_sessions.push_back(meanwhile);
  apply_legacy_import(store, *data);
  EXPECT_EQ(store.settings["theme"], "dark");
  EXPECT_EQ(store.settings["model_name"], "old-model");
  ASSERT_EQ(store.chat_sessions.size(), 1u);
  EXPECT_EQ(store.chat_sessions[0].id, "new-session");
  EXPECT_EQ(store.chat_messages.size(), 2u);
}

TEST_F(LegacyImportTest, NothingDetectedAndNoDatabase) {
  AppStore store = initial_app_store();
  auto missing = import_detected_legacy_data(store, env.app_data() / "zarvo-state.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "legacy database not found");

  testing::write_file(db, std::string(2048, 'x'));
  auto foreign = import_legacy_database(store, db);
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error(), "file is not a database");
}

TEST_F(LegacyImportTest, DetectedDatabaseUnderTheConfigFolderIsImported) {
  fs::path found = env.config_home() / "zarvo-desktop" / "zarvo.db";
  exec_sql(found, kFixture);
  AppStore store = initial_app_store();
  ASSERT_TRUE(import_detected_legacy_data(store, env.app_data() / "zarvo-state.json").ok());
  EXPECT_EQ(store.legacy_import_source, found.string());
  EXPECT_EQ(store.chat_sessions.size(), 2u);
}

}  // namespace
}  // namespace zarvo
