// The knowledge catalog database on real files: the new file's tables and
// column order, the additions to an older file, the version checks, and
// writers of two connections taking turns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "knowledge_index/migration.h"
#include "knowledge_index/schema.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> column_names(SqliteConnection& db, const std::string& table) {
  std::vector<std::string> names;
  auto info = prepare_statement(db, "PRAGMA table_info(" + table + ")");
  EXPECT_TRUE(info.ok());
  while (info->step().value_or(false)) names.push_back(info->text(1).value());
  return names;
}

std::string single_text(SqliteConnection& db, const std::string& sql) {
  auto stmt = prepare_statement(db, sql);
  if (!stmt.ok()) return "error: " + stmt.error();
  if (!stmt->step().value_or(false)) return "<none>";
  return stmt->optional_text(0).value().value_or("<null>");
}

class CatalogSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  fs::path file() { return knowledge_index_root(*state).value() / "knowledge_catalog.sqlite"; }
  SqliteConnection open() { return open_knowledge_catalog(*state).value(); }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(CatalogSchemaTest, ANewWorkspaceGetsEveryTableInOrderInWalMode) {
  EXPECT_FALSE(open_knowledge_catalog(*state).ok());  // opening alone creates no folder
  EXPECT_FALSE(fs::exists(file().parent_path()));
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());  // twice changes nothing
  SqliteConnection db = open();
  EXPECT_EQ(single_text(db, "PRAGMA journal_mode"), "wal");
  std::vector<std::string> blocks = column_names(db, "knowledge_document_blocks");
  ASSERT_EQ(blocks.size(), 32u);
  EXPECT_EQ(blocks.front(), "block_id");
  EXPECT_EQ(std::vector<std::string>(blocks.end() - 3, blocks.end()),
            (std::vector<std::string>{"page", "block_type", "section_path_json"}));
  EXPECT_EQ(column_names(db, "knowledge_items").size(), 30u);
  EXPECT_EQ(column_names(db, "knowledge_items")[16], "scope");
  EXPECT_EQ(column_names(db, "knowledge_visual_units").size(), 26u);
  EXPECT_EQ(column_names(db, "knowledge_canonical_documents").size(), 22u);
  EXPECT_EQ(column_names(db, "knowledge_document_blocks_fts"),
            (std::vector<std::string>{"block_id", "source_id", "title", "text", "normalized_text", "relative_path"}));
  EXPECT_NE(single_text(db, "SELECT sql FROM sqlite_master WHERE name = 'knowledge_document_blocks_fts'")
                .find("tokenize='unicode61'"),
            std::string::npos);
  for (const char* index : {"idx_knowledge_items_owner_scope", "idx_knowledge_visual_units_status",
                            "idx_knowledge_retrieval_hits_block", "idx_knowledge_citation_anchors_source"})
    EXPECT_EQ(single_text(db, std::string("SELECT name FROM sqlite_master WHERE name = '") + index + "'"), index);
}

// The schema's sync setting holds on every connection the catalog hands
// out, not only on the one that ran the schema: several leased at once,
// each by both ways of opening.
TEST_F(CatalogSchemaTest, EveryCatalogConnectionCommitsWithTheSchemasSyncSetting) {
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  std::vector<SqliteConnection> held;
  for (int i = 0; i < 3; ++i) {
    auto ensured = ensure_and_open_knowledge_catalog(*state);
    ASSERT_TRUE(ensured.ok()) << ensured.error();
    held.push_back(std::move(*ensured));
    auto opened = open_knowledge_catalog(*state);
    ASSERT_TRUE(opened.ok()) << opened.error();
    held.push_back(std::move(*opened));
  }
  auto sync_of = [](SqliteConnection& db) { return query_count(db, "PRAGMA synchronous").value_or(-1); };
  for (SqliteConnection& db : held) EXPECT_EQ(sync_of(db), 1);  // NORMAL
  held.clear();
  SqliteConnection again = open();  // one back from the pool
  EXPECT_EQ(sync_of(again), 1);
}

TEST_F(CatalogSchemaTest, AnOlderFileGainsItsColumnsWithDefaults) {
  fs::create_directories(file().parent_path());
  {
    SqliteConnection db = open_catalog_file(file()).value();
    ASSERT_TRUE(db.exec("CREATE TABLE knowledge_items (item_id TEXT PRIMARY KEY, workspace_id TEXT NOT NULL,"
                        " kind TEXT NOT NULL, title TEXT NOT NULL, updated_at TEXT NOT NULL DEFAULT '');"
                        "INSERT INTO knowledge_items VALUES ('a', 'w', 'note', 't', '1');"
                        "CREATE TABLE knowledge_visual_units (unit_id TEXT PRIMARY KEY, document_id TEXT NOT NULL,"
                        " source_document_id TEXT NOT NULL, source_id TEXT NOT NULL, relative_path TEXT NOT NULL,"
                        " absolute_path TEXT NOT NULL, unit_kind TEXT NOT NULL, page_number INTEGER);"
                        "INSERT INTO knowledge_visual_units VALUES ('u', 'd', 's', 'src', 'r', '/a', 'image', 1);")
                    .ok());
  }
  Status ensured = ensure_knowledge_catalog(*state);
  ASSERT_TRUE(ensured.ok()) << ensured.error();
  SqliteConnection db = open();
  EXPECT_EQ(single_text(db,
                        "SELECT scope || '|' || IFNULL(owner_type, 'null') || IFNULL(author_url, 'null') "
                        "FROM knowledge_items"),
            "workspace-shared|nullnull");
  EXPECT_EQ(single_text(db, "SELECT status || retry_count FROM knowledge_visual_units"), "indexed0");
  EXPECT_EQ(single_text(db, "SELECT name FROM sqlite_master WHERE name = 'idx_knowledge_items_owner_scope'"),
            "idx_knowledge_items_owner_scope");
}

// A whole catalog as the builds before its schema version was kept left it
// (user_version 0), copied in where this process has not seen it: it opens
// at the current version with its rows, and a second ensure changes nothing.
TEST_F(CatalogSchemaTest, ACatalogFromBeforeTheSchemaVersionKeepsItsRows) {
  const fs::path made = env.root() / "made" / "knowledge_catalog.sqlite";
  fs::create_directories(made.parent_path());
  ASSERT_TRUE(ensure_knowledge_catalog_file(HeldFolder::open_real(fs::canonical(made.parent_path())).value(),
                                            made.filename().string())
                  .ok());
  {
    SqliteConnection db = open_catalog_file(made).value();
    ASSERT_TRUE(db.exec("INSERT INTO knowledge_items (item_id, workspace_id, kind, title) "
                        "VALUES ('a', 'w', 'note', 't');"
                        "PRAGMA user_version = 0;"
                        "PRAGMA wal_checkpoint(TRUNCATE);")
                    .ok());
  }
  fs::create_directories(file().parent_path());
  fs::copy_file(made, file());
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  SqliteConnection db = open();
  EXPECT_EQ(single_text(db, "SELECT item_id || title FROM knowledge_items"), "at");
  EXPECT_EQ(query_count(db, "PRAGMA user_version").value(), 1);
  EXPECT_EQ(column_names(db, "knowledge_document_blocks").size(), 32u);
  const int64_t cookie = query_count(db, "PRAGMA schema_version").value();
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  EXPECT_EQ(query_count(db, "PRAGMA schema_version").value(), cookie);
  EXPECT_EQ(query_count(db, "PRAGMA user_version").value(), 1);
}

TEST_F(CatalogSchemaTest, AColumnInAnotherLetterCaseCountsAsMissing) {
  fs::create_directories(file().parent_path());
  {
    SqliteConnection db = open_catalog_file(file()).value();
    ASSERT_TRUE(
        db.exec("CREATE TABLE knowledge_document_blocks (block_id TEXT PRIMARY KEY, document_id TEXT, source_id TEXT,"
                " relative_path TEXT, block_index INTEGER, PAGE INTEGER)")
            .ok());
  }
  Status ensured = ensure_knowledge_catalog(*state);
  ASSERT_FALSE(ensured.ok());
  EXPECT_NE(ensured.error().find("duplicate column name"), std::string::npos) << ensured.error();
}

TEST_F(CatalogSchemaTest, ADeletedFileIsCreatedAgainAndConcurrentEnsuresOfAnOlderFileAllSucceed) {
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  for (const char* tail : {"", "-wal", "-shm"}) fs::remove(file().string() + tail);
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  {
    SqliteConnection db = open();
    EXPECT_EQ(column_names(db, "knowledge_document_blocks").size(), 32u);
    // A file changed behind the process's back (another version dropped a table) is ensured again.
    ASSERT_TRUE(db.exec("DROP TABLE knowledge_index_errors").ok());
  }
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  {
    SqliteConnection db = open();
    EXPECT_EQ(column_names(db, "knowledge_index_errors").size(), 3u);
    ASSERT_TRUE(db.exec("ALTER TABLE knowledge_items RENAME TO old_items;"
                        "CREATE TABLE knowledge_items (item_id TEXT PRIMARY KEY, workspace_id TEXT NOT NULL,"
                        " kind TEXT NOT NULL, title TEXT NOT NULL)")
                    .ok());
  }
  std::vector<std::thread> threads;
  std::vector<std::string> errors(6);
  for (size_t i = 0; i < errors.size(); ++i)
    threads.emplace_back([&, i] {
      Status ensured = ensure_knowledge_catalog(*state);
      if (!ensured.ok()) errors[i] = ensured.error();
    });
  for (auto& thread : threads) thread.join();
  for (const std::string& error : errors) EXPECT_EQ(error, "");
}

// A transaction that reads before it writes holds the write lock from its
// start: another writer waits for it, and its own write cannot find the file
// changed under its read ("database is locked" at once, with no wait).
TEST_F(CatalogSchemaTest, AWriteTransactionThatReadsFirstMakesOtherWritersWait) {
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  SqliteConnection mine = open();
  auto transaction = SqliteTransaction::begin(mine);
  ASSERT_TRUE(transaction.ok()) << transaction.error();
  EXPECT_EQ(single_text(mine, "SELECT value FROM knowledge_meta WHERE key = 'other'"), "<none>");
  std::atomic<bool> other_done{false};
  std::string other_error = "not run";
  std::thread other([&] {
    SqliteConnection db = open();
    Status written = write_knowledge_meta(db, "other", "1");
    other_error = written.ok() ? "" : written.error();
    other_done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(other_done.load());
  Status written = write_knowledge_meta(mine, "mine", "1");
  EXPECT_TRUE(written.ok()) << written.error();
  Status committed = transaction->commit();
  EXPECT_TRUE(committed.ok()) << committed.error();
  other.join();
  EXPECT_EQ(other_error, "");
  EXPECT_EQ(single_text(mine,
                        "SELECT group_concat(key) FROM (SELECT key FROM knowledge_meta "
                        "WHERE key IN ('mine', 'other') ORDER BY key)"),
            "mine,other");
}

StoredIndexVersions all_current(int64_t blocks, int64_t items) {
  StoredIndexVersions stored{blocks, items, {}};
  for (size_t i = 0; i < kIndexVersionKeys.size(); ++i) stored.values[i] = std::string(kIndexVersionKeys[i].current);
  return stored;
}

TEST(SelectMigrationKind, FollowsTheRulesInOrder) {
  struct Case {
    const char* name;
    int64_t blocks, items;
    const char* key;                   // nullptr: all current
    std::optional<const char*> value;  // nullopt: key absent
    IndexMigrationKind expected;
  };
  const Case cases[] = {
      {"all current", 3, 2, nullptr, std::nullopt, IndexMigrationKind::current},
      {"canonical with blocks", 3, 2, "canonical_schema_version", "2", IndexMigrationKind::canonical_reparse},
      {"canonical, items only", 0, 2, "canonical_schema_version", "2", IndexMigrationKind::full_rebuild},
      {"canonical, empty", 0, 0, "canonical_schema_version", "2", IndexMigrationKind::canonical_reparse},
      {"anchor rule with blocks", 3, 0, "chunk_anchor_rule_version", "0", IndexMigrationKind::block_anchor_rebuild},
      {"anchor rule, empty", 0, 0, "chunk_anchor_rule_version", "0", IndexMigrationKind::schema_only},
      {"projection, items only", 0, 1, "visual_projection_version", "9", IndexMigrationKind::full_rebuild},
      {"visual schema absent", 3, 2, "visual_schema_version", std::nullopt, IndexMigrationKind::schema_only},
      {"schema version 2", 3, 2, "schema_version", "2", IndexMigrationKind::schema_only},
      {"trailing space", 3, 2, "index_format_version", "2 ", IndexMigrationKind::fts_rebuild},
      {"format absent, items", 0, 4, "index_format_version", std::nullopt, IndexMigrationKind::full_rebuild},
      {"rerank absent", 3, 2, "rerank_policy_version", std::nullopt, IndexMigrationKind::schema_only},
  };
  for (const Case& c : cases) {
    StoredIndexVersions stored = all_current(c.blocks, c.items);
    if (c.key)
      for (size_t i = 0; i < kIndexVersionKeys.size(); ++i)
        if (kIndexVersionKeys[i].key == c.key)
          stored.values[i] = c.value ? std::optional<std::string>(*c.value) : std::nullopt;
    EXPECT_EQ(select_migration_kind(stored), c.expected) << c.name;
  }
  StoredIndexVersions none{0, 5, {}};
  EXPECT_EQ(select_migration_kind(none), IndexMigrationKind::full_rebuild);
  none.block_count = 1;
  EXPECT_EQ(select_migration_kind(none), IndexMigrationKind::fts_rebuild);
}

TEST_F(CatalogSchemaTest, VersionChecksStampRecordAndClear) {
  EXPECT_FALSE(canonical_cache_versions_current(*state).value());
  EXPECT_EQ(check_index_versions(*state).value(), IndexMigrationKind::schema_only);
  {
    SqliteConnection db = open();
    EXPECT_EQ(read_knowledge_meta(db, "pending_migration").value(), "schema_only");
  }
  ASSERT_TRUE(complete_schema_only_migration(*state).ok());
  EXPECT_EQ(check_index_versions(*state).value(), IndexMigrationKind::current);
  EXPECT_TRUE(canonical_cache_versions_current(*state).value());
  {
    SqliteConnection db = open();
    EXPECT_EQ(read_knowledge_meta(db, "pending_migration").value(), std::nullopt);
    EXPECT_EQ(read_knowledge_meta(db, "index_format_version").value(), "2");
  }
  ASSERT_TRUE(record_migration_failure(*state, IndexMigrationKind::fts_rebuild, "first").ok());
  ASSERT_TRUE(record_migration_failure(*state, IndexMigrationKind::fts_rebuild, "second").ok());
  ASSERT_TRUE(record_migration_failure(*state, IndexMigrationKind::full_rebuild, "other").ok());
  {
    SqliteConnection db = open();
    EXPECT_EQ(single_text(db, "SELECT group_concat(path || '=' || message) FROM knowledge_index_errors"),
              "fts_rebuild=second,full_rebuild=other");
    EXPECT_EQ(read_knowledge_meta(db, "last_migration_error").value(), "other");
  }
  ASSERT_TRUE(record_migration_success(*state, IndexMigrationKind::fts_rebuild).ok());
  SqliteConnection db = open();
  EXPECT_EQ(single_text(db, "SELECT group_concat(path) FROM knowledge_index_errors"), "full_rebuild");
  EXPECT_EQ(read_knowledge_meta(db, "last_migration_error").value(), std::nullopt);
  EXPECT_NE(read_knowledge_meta(db, "last_successful_rebuild_at").value(), std::nullopt);
  ASSERT_TRUE(db.exec("INSERT OR REPLACE INTO knowledge_meta VALUES ('schema_version', X'31')").ok());
  EXPECT_FALSE(check_index_versions(*state).ok());  // a blob fails the read
}

}  // namespace
}  // namespace zarvo
