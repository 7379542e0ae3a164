// The memory index on real SQLite files: the fingerprint vectors, the text
// functions, rebuild and freshness, a failed rebuild, an old file upgraded,
// the status, and the two channels.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <latch>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "commands/dispatch.h"
#include "memory/memory_files.h"
#include "memory/memory_index.h"
#include "memory/memory_snapshot.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

#include "memory_index_rows.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

UserMemoryRecord memory(const std::string& id, const std::string& content, std::vector<std::string> tags = {}) {
  UserMemoryRecord m;
  m.id = id;
  m.content = content;
  m.type = "general";
  m.tags = std::move(tags);
  m.created_at = 1000;
  return m;
}

std::vector<std::string> rows(const fs::path& path, const std::string& sql) { return testing::sql_rows(path, sql); }
void exec(const fs::path& path, const std::string& sql) { testing::sql_exec(path, sql); }

TEST(MemoryIndexText, FingerprintVectorsAndOrderIndependence) {
  EXPECT_EQ(memory_snapshot_fingerprint({}), "bd60acb658c79e45");
  EXPECT_EQ(memory_snapshot_fingerprint({memory("m1", "hello", {"a", "b"})}), "492f7783ed73034d");
  auto a = memory("a", "x");
  auto b = memory("b", "y");
  EXPECT_EQ(memory_snapshot_fingerprint({a, b}), memory_snapshot_fingerprint({b, a}));
  for (auto change : {+[](UserMemoryRecord& m) { m.revision = 2; }, +[](UserMemoryRecord& m) { m.status = "archived"; },
                      +[](UserMemoryRecord& m) { m.updated_at = 5; }}) {
    auto changed = a;
    change(changed);
    EXPECT_NE(memory_snapshot_fingerprint({changed}), memory_snapshot_fingerprint({a}));
  }
}

TEST(MemoryIndexText, NormalizationAndBigrams) {
  const std::vector<std::pair<std::string, std::string>> normalized = {{"Hello, 世界! 3.14", "hello 世界 3 14"},
                                                                       {"Ünïcode_ok", "n code ok"},
                                                                       {"café", "caf"},
                                                                       {"  ", ""},
                                                                       {"カナ한글ＡＢ", ""},
                                                                       {"--ab--CD--", "ab cd"},
                                                                       {"世界,Hello", "世界 hello"},
                                                                       {"ab世界", "ab世界"},
                                                                       // "Ab" between a stray byte, an overlong
                                                                       // "A" and a cut ideograph
                                                                       {"\xFF\xC1\x81\x41\x62\xE4\xB8", "ab"}};
  for (const auto& [text, expected] : normalized) EXPECT_EQ(normalize_search_text(text), expected) << text;
  EXPECT_EQ(cjk_bigrams("ab记忆库"), (std::vector<std::string>{"记忆", "忆库"}));
  EXPECT_TRUE(cjk_bigrams("记").empty());
  EXPECT_TRUE(cjk_bigrams("abc").empty());
  EXPECT_EQ(cjk_bigrams("记a忆库"), (std::vector<std::string>{"忆库"}));
}

class MemoryIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    auto folder = memory_dir_path();
    path = folder / "index.sqlite";
  }
  // The folder, without opening the index: tests that write the file with
  // connections of their own start from no file at all.
  fs::path memory_dir_path() { return memory_dir(*state).value(); }
  void put(std::vector<UserMemoryRecord> memories) {
    ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
      store_list<UserMemoryRecord>(store) = memories;
      return false;
    }));
  }
  Json status() { return memory_index_status(*state).value(); }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path path;
};

TEST_F(MemoryIndex, NewWorkspaceStatusThenRebuildThenFresh) {
  Json first = status();
  EXPECT_EQ(first["exists"], false);
  EXPECT_EQ(first["schemaVersion"], "memory-index-v1");
  EXPECT_EQ(first["expectedSchemaVersion"], "memory-index-v1");
  EXPECT_EQ(first["indexedCount"], 0);
  EXPECT_EQ(first["fingerprintMatches"], false);
  EXPECT_EQ(first["retrievalEngine"], "sqlite-fts5-bm25");
  EXPECT_EQ(rows(path, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});

  // An empty list with no stored fingerprint rebuilds; then it is current.
  ASSERT_TRUE(ensure_memory_index_fresh(*state, {}).ok());
  EXPECT_EQ(rows(path, "SELECT value FROM memory_index_meta WHERE key = 'snapshotFingerprint'"),
            std::vector<std::string>{"bd60acb658c79e45"});
  EXPECT_EQ(status()["fingerprintMatches"], true);

  UserMemoryRecord full = memory("m2", "我喜欢周末去露营", {"户外"});
  full.scope = "project";
  full.project_id = "p1";
  full.entities = {"周末"};
  full.source = Json{{"kind", "tool"}};
  full.confidence = 0.9;
  full.status = "archived";
  full.updated_at = 3000;
  put({memory("m1", "Hello Café"), full});
  ASSERT_TRUE(sync_memory_index(*state).ok());
  EXPECT_EQ(
      rows(path, "SELECT * FROM memory_records_index ORDER BY id"),
      (std::vector<std::string>{
          "m1|Hello Café|general|user|NULL|NULL|NULL|{\"kind\":\"legacy\"}|[]|0.75|[]|active|1000|1000",
          "m2|我喜欢周末去露营|general|project|NULL|p1|NULL|{\"kind\":\"tool\"}|[\"周末\"]|0.9|[\"户外\"]|archived|"
          "1000|3000"}));
  EXPECT_EQ(rows(path, "SELECT tags, search_text FROM memory_records_fts WHERE id = 'm2'"),
            std::vector<std::string>{
                "户外 周末|我喜欢周末去露营 general project p1  户外 周末 我喜欢周末去露营 general "
                "project p1 户外 周末 我喜 喜欢 欢周 周末 末去 去露 露营 户外 周末"});
  EXPECT_EQ(rows(path, "SELECT id FROM memory_records_fts WHERE memory_records_fts MATCH '\"露营\"'"),
            std::vector<std::string>{"m2"});
  EXPECT_EQ(rows(path, "SELECT id FROM memory_records_fts WHERE memory_records_fts MATCH '\"caf\"'"),
            std::vector<std::string>{"m1"});
  Json current = status();
  EXPECT_EQ(current["exists"], true);
  EXPECT_EQ(current["indexedCount"], 2);
  EXPECT_EQ(current["memoryCount"], 2);
  EXPECT_EQ(current["activeCount"], 1);
  EXPECT_EQ(current["fingerprintMatches"], true);

  // Deleted while running: the next freshness check recreates it.
  fs::remove(path);
  ASSERT_TRUE(ensure_memory_index_fresh(*state, {memory("m1", "Hello Café"), full}).ok());
  EXPECT_EQ(status()["indexedCount"], 2);
}

TEST_F(MemoryIndex, TheKeptSnapshotFollowsEveryChange) {
  put({memory("m1", "a")});
  ASSERT_TRUE(sync_memory_index(*state).ok());
  auto first = shared_memory_snapshot(*state).value();
  EXPECT_EQ(shared_memory_snapshot(*state).value(), first);  // nothing changed: the same copy
  EXPECT_EQ(status()["fingerprintMatches"], true);

  // A change in place, with no rebuild: the status sees it at once.
  ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
    store_list<UserMemoryRecord>(store)[0].content = "b";
    return false;
  }));
  auto second = shared_memory_snapshot(*state).value();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->memories[0].content, "b");
  EXPECT_EQ(second->find("m1"), &second->memories[0]);
  EXPECT_EQ(second->find("none"), nullptr);
  EXPECT_EQ(status()["fingerprintMatches"], false);
  EXPECT_EQ(second->fingerprint, memory_snapshot_fingerprint(second->memories));

  // A store replaced whole (as a load does) gets a new generation too.
  ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
    AppStore other = store;
    store_list<UserMemoryRecord>(other)[0].content = "c";
    store = std::move(other);
    return false;
  }));
  EXPECT_EQ(shared_memory_snapshot(*state).value()->memories[0].content, "c");
}

TEST_F(MemoryIndex, DuplicateIdsKeepOneRowAndAlwaysRebuild) {
  std::vector<UserMemoryRecord> twice = {memory("d", "first"), memory("d", "second")};
  ASSERT_TRUE(rebuild_memory_index(*state, twice).ok());
  EXPECT_EQ(rows(path, "SELECT content FROM memory_records_index"), std::vector<std::string>{"second"});
  EXPECT_EQ(rows(path, "SELECT COUNT(*) FROM memory_records_fts"), std::vector<std::string>{"2"});
  exec(path, "UPDATE memory_records_index SET content = 'marker'");
  ASSERT_TRUE(ensure_memory_index_fresh(*state, twice).ok());
  EXPECT_EQ(rows(path, "SELECT content FROM memory_records_index"), std::vector<std::string>{"second"});
}

// A change of a few memories leaves the rows a whole rebuild makes, wherever
// the changed memory stands in the list and when an id the index has is
// given to a second memory.
TEST_F(MemoryIndex, ChangedRowsMatchARebuildWhereverTheMemoryStands) {
  struct Case {
    const char* name;
    std::function<void(std::vector<UserMemoryRecord>&)> change;
    std::string id;
  };
  const std::vector<Case> cases = {
      {"appended", [](auto& list) { list.push_back(memory("new", "加在最后")); }, "new"},
      {"put first", [](auto& list) { list.insert(list.begin(), memory("front", "放在最前")); }, "front"},
      {"changed in place", [](auto& list) { list[1].content = "改过的"; }, "m1"},
      {"an indexed id given again", [](auto& list) { list.push_back(memory("m0", "second m0")); }, "m0"},
      {"gone", [](auto& list) { list.erase(list.begin() + 2); }, "m2"},
  };
  const std::string all_rows = "SELECT * FROM memory_records_index ORDER BY id";
  const std::string text_rows =
      "SELECT id, content, memory_type, tags, search_text FROM memory_records_fts ORDER BY 1, 2";
  for (const auto& c : cases) {
    std::vector<UserMemoryRecord> list;
    for (int i = 0; i < 5; ++i) list.push_back(memory("m" + std::to_string(i), "记忆 " + std::to_string(i)));
    put(list);
    ASSERT_TRUE(sync_memory_index(*state).ok()) << c.name;
    c.change(list);
    put(list);
    ASSERT_TRUE(update_memory_index(*state, {c.id}).ok()) << c.name;
    const auto updated = rows(path, all_rows);
    const auto updated_text = rows(path, text_rows);
    ASSERT_TRUE(rebuild_memory_index(*state, list).ok()) << c.name;
    EXPECT_EQ(updated, rows(path, all_rows)) << c.name;
    EXPECT_EQ(updated_text, rows(path, text_rows)) << c.name;
  }
}

TEST_F(MemoryIndex, AFailingRebuildKeepsTheOldRowsAndFingerprint) {
  ASSERT_TRUE(rebuild_memory_index(*state, {memory("old", "kept")}).ok());
  const auto fingerprint = rows(path, "SELECT value FROM memory_index_meta WHERE key = 'snapshotFingerprint'");
  // A trigger makes the insert of the second memory fail halfway.
  exec(path,
       "CREATE TRIGGER refuse BEFORE INSERT ON memory_records_index WHEN NEW.id = 'bad' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto failed = rebuild_memory_index(*state, {memory("new", "x"), memory("bad", "y")});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "refused");
  EXPECT_EQ(rows(path, "SELECT id FROM memory_records_index"), std::vector<std::string>{"old"});
  EXPECT_EQ(rows(path, "SELECT id FROM memory_records_fts"), std::vector<std::string>{"old"});
  EXPECT_EQ(rows(path, "SELECT value FROM memory_index_meta WHERE key = 'snapshotFingerprint'"), fingerprint);
}

TEST_F(MemoryIndex, AnOldIndexGetsTheUpgradeColumnsAndKeepsItsRows) {
  exec(path,
       "CREATE TABLE memory_records_index (id TEXT PRIMARY KEY, content TEXT NOT NULL, memory_type TEXT NOT NULL, "
       "tags_json TEXT NOT NULL DEFAULT '[]', status TEXT NOT NULL DEFAULT 'active', created_at INTEGER NOT NULL, "
       "updated_at INTEGER NOT NULL);"
       "INSERT INTO memory_records_index (id, content, memory_type, created_at, updated_at) "
       "VALUES ('legacy', 'c', 'general', 1, 1);");
  Json upgraded = status();
  EXPECT_EQ(upgraded["indexedCount"], 1);
  EXPECT_EQ(rows(path, "SELECT id, scope, space_id, source_json, entities_json, confidence FROM memory_records_index"),
            std::vector<std::string>{"legacy|user|NULL|{}|[]|0.75"});
  auto columns = rows(path, "SELECT name FROM pragma_table_info('memory_records_index')");
  EXPECT_EQ(columns.size(), 14u);
  EXPECT_EQ(columns.back(), "confidence");
}

// An index as the builds before its schema version was kept left it (all
// tables and columns, its rows and fingerprint, user_version 0): it opens
// at the current version with its rows, and its fingerprint still matches,
// so no rebuild follows.
TEST_F(MemoryIndex, AnIndexFromBeforeTheSchemaVersionKeepsItsRows) {
  const UserMemoryRecord kept = memory("m1", "露营 camping");
  put({kept});
  exec(path,
       "PRAGMA journal_mode = WAL;"
       "CREATE TABLE memory_records_index (id TEXT PRIMARY KEY, content TEXT NOT NULL, memory_type TEXT NOT NULL, "
       "scope TEXT NOT NULL DEFAULT 'user', space_id TEXT, project_id TEXT, session_id TEXT, "
       "source_json TEXT NOT NULL DEFAULT '{}', entities_json TEXT NOT NULL DEFAULT '[]', "
       "confidence REAL NOT NULL DEFAULT 0.75, tags_json TEXT NOT NULL DEFAULT '[]', "
       "status TEXT NOT NULL DEFAULT 'active', created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);"
       "CREATE VIRTUAL TABLE memory_records_fts USING fts5(id UNINDEXED, content, memory_type, tags, search_text, "
       "tokenize='unicode61');"
       "CREATE TABLE memory_index_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
       "INSERT INTO memory_records_fts(memory_records_fts, rank) VALUES('automerge', 0);"
       "INSERT INTO memory_records_index (id, content, memory_type, created_at, updated_at) "
       "VALUES ('m1', '露营 camping', 'general', 1000, 1000);"
       "INSERT INTO memory_records_fts (rowid, id, content, memory_type, tags, search_text) "
       "VALUES (77, 'm1', '露营 camping', 'general', ' ', '露营 camping 露营');"
       "INSERT INTO memory_index_meta VALUES ('schemaVersion', 'memory-index-v1');"
       "INSERT INTO memory_index_meta VALUES ('snapshotFingerprint', '" +
           memory_snapshot_fingerprint({kept}) + "');");
  ASSERT_EQ(rows(path, "PRAGMA user_version"), std::vector<std::string>{"0"});
  Json opened = status();
  EXPECT_EQ(opened["indexedCount"], 1);
  EXPECT_EQ(opened["schemaVersion"], "memory-index-v1");
  EXPECT_EQ(opened["fingerprintMatches"], true);
  EXPECT_EQ(rows(path, "PRAGMA user_version"), std::vector<std::string>{"1"});
  ASSERT_TRUE(ensure_memory_index_fresh(*state, {kept}).ok());
  EXPECT_EQ(rows(path, "SELECT rowid FROM memory_records_fts"), std::vector<std::string>{"77"});
  MemoryQuery query;
  query.query = "露营";
  query.limit = 5;
  auto hits = search_memory_index(*state, query);
  ASSERT_TRUE(hits.ok()) << hits.error();
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ(hits->front().id, "m1");
}

// Opens that come together on an older index (the start-up's warm-up and
// the first request) upgrade it once and all succeed.
TEST_F(MemoryIndex, OpensTogetherUpgradeAnOldIndexOnce) {
  for (int round = 0; round < 5; ++round) {
    const fs::path older = memory_dir_path() / ("older-" + std::to_string(round) + ".sqlite");
    // As an older program left it: in WAL mode, without the newer columns.
    exec(older,
         "PRAGMA journal_mode = WAL;"
         "CREATE TABLE memory_records_index (id TEXT PRIMARY KEY, content TEXT NOT NULL, memory_type TEXT NOT NULL, "
         "tags_json TEXT NOT NULL DEFAULT '[]', status TEXT NOT NULL DEFAULT 'active', created_at INTEGER NOT NULL, "
         "updated_at INTEGER NOT NULL);");
    constexpr int kOpens = 12;
    std::latch go(kOpens);
    std::vector<std::string> errors(kOpens);
    std::vector<std::thread> threads;
    for (int i = 0; i < kOpens; ++i)
      threads.emplace_back([&, i] {
        go.arrive_and_wait();
        auto opened = open_memory_index_at(older);
        if (!opened.ok()) errors[i] = opened.error();
      });
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kOpens; ++i) EXPECT_EQ(errors[i], "") << "round " << round << " open " << i;
    EXPECT_EQ(rows(older, "SELECT name FROM pragma_table_info('memory_records_index')").size(), 14u);
  }
}

TEST_F(MemoryIndex, Channels) {
  put({memory("m1", "x")});
  auto rebuilt = ask_chain_router("handle_workspace_data_channel", *state, "memory:rebuild-index", Json());
  ASSERT_TRUE(std::holds_alternative<ChannelDone>(rebuilt));
  EXPECT_EQ(std::get<ChannelDone>(rebuilt).value, Json({{"success", true}}));
  auto diagnostics = ask_chain_router("handle_workspace_data_channel", *state, "memory:diagnostics", Json());
  ASSERT_TRUE(std::holds_alternative<ChannelDone>(diagnostics));
  EXPECT_EQ(std::get<ChannelDone>(diagnostics).value["fingerprintMatches"], true);

  fs::remove_all(path.parent_path());
  fs::create_directories(path.parent_path());
  // An index whose table does not fit (no damaged file, which would be set
  // aside and made anew): the rebuild fails.
  exec(path, "CREATE TABLE memory_records_index (id TEXT PRIMARY KEY)");
  auto broken = ask_chain_router("handle_workspace_data_channel", *state, "memory:rebuild-index", Json());
  EXPECT_TRUE(std::holds_alternative<ChannelFailed>(broken));
}

}  // namespace
}  // namespace zarvo
