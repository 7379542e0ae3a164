// The legacy database reader against real SQLite files: quoting, tables and
// columns that are missing, the row expressions, JSON columns, files that are
// no database, and a database another process holds open in WAL mode.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "legacy_import/legacy_db_reader.h"
#include "legacy_import/sqlite_fixture.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::exec_sql;

LegacyColumnSpec spec(LegacyColumnKind kind, std::string column, std::string missing, std::string fallback = "",
                      std::string alias = "") {
  return LegacyColumnSpec{kind, std::move(fallback), alias.empty() ? column : std::move(alias), std::move(column),
                          std::move(missing)};
}

std::vector<std::string> folder_listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class LegacyDbReaderTest : public ::testing::Test {
 protected:
  testing::TempEnv env;
  fs::path db = env.root() / "legacy" / "zarvo.db";
  void SetUp() override { fs::create_directories(db.parent_path()); }
};

TEST(LegacyQuoting, DoublesTheQuoteOfItsKind) {
  struct Case {
    std::string in, identifier, text;
  } cases[] = {
      {"plain", "\"plain\"", "'plain'"},
      {"a\"b", "\"a\"\"b\"", "'a\"b'"},
      {"it's", "\"it's\"", "'it''s'"},
      {"", "\"\"", "''"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quote_sql_identifier(c.in), c.identifier) << c.in;
    EXPECT_EQ(quote_sql_text(c.in), c.text) << c.in;
  }
}

TEST(LegacyColumnExpression, UsesTheColumnByKindOrTheMissingLiteral) {
  LegacyColumnSet columns = {"title", "created_at", "id", "payload_json"};
  struct Case {
    LegacyColumnSpec spec;
    std::string expected;
  } cases[] = {
      {spec(LegacyColumnKind::Plain, "id", "''"), "'id', \"id\""},
      {spec(LegacyColumnKind::CastText, "created_at", "'0'"), "'created_at', cast(\"created_at\" as text)"},
      {spec(LegacyColumnKind::Coalesce, "title", "'New Chat'", "'New Chat'"),
       "'title', coalesce(\"title\", 'New Chat')"},
      {spec(LegacyColumnKind::Coalesce, "role", "'assistant'", "'assistant'"), "'role', 'assistant'"},
      {spec(LegacyColumnKind::Plain, "payload_json", "null", "", "payload"), "'payload', \"payload_json\""},
      // The column set is compared byte for byte.
      {spec(LegacyColumnKind::Plain, "ID", "''"), "'ID', ''"},
  };
  for (const Case& c : cases) EXPECT_EQ(legacy_column_expression(c.spec, columns), c.expected) << c.spec.column;
}

TEST_F(LegacyDbReaderTest, SelectsRowsWithMissingColumnsAndOrder) {
  exec_sql(db, R"(
    create table chat_sessions (id text, title text, created_at integer, "odd""name" text);
    insert into chat_sessions values ('s1', null, 5, 'x'), ('s2', 'Trip', 7, 'y');
  )");
  std::vector<LegacyColumnSpec> specs = {
      spec(LegacyColumnKind::Plain, "id", "''"),
      spec(LegacyColumnKind::Coalesce, "title", "'New Chat'", "'New Chat'"),
      spec(LegacyColumnKind::CastText, "created_at", "'0'"),
      spec(LegacyColumnKind::CastText, "updated_at", "'0'"),
      spec(LegacyColumnKind::Plain, "metadata", "null"),
      spec(LegacyColumnKind::Plain, "odd\"name", "null", "", "it's"),
  };
  auto rows = select_legacy_rows(db, "chat_sessions", specs, LegacyOrder{"created_at", "desc"});
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0], (Json{{"id", "s2"},
                              {"title", "Trip"},
                              {"created_at", "7"},
                              {"updated_at", "0"},
                              {"metadata", nullptr},
                              {"it's", "y"}}));
  EXPECT_EQ((*rows)[1]["title"], "New Chat");
  EXPECT_EQ((*rows)[1]["created_at"], "5");

  // An order by a column the table lacks leaves the natural order.
  auto natural = select_legacy_rows(db, "chat_sessions", specs, LegacyOrder{"updated_at", "desc"});
  ASSERT_TRUE(natural.ok()) << natural.error();
  EXPECT_EQ((*natural)[0]["id"], "s1");

  auto columns = legacy_table_columns(db, "chat_sessions");
  ASSERT_TRUE(columns.ok());
  EXPECT_EQ(*columns, (LegacyColumnSet{"created_at", "id", "odd\"name", "title"}));
}

TEST_F(LegacyDbReaderTest, CastTextOfNullIsNullAndCoalesceOfNullIsTheFallback) {
  exec_sql(db, "create table t (a integer, b text); insert into t values (null, null);");
  auto rows = select_legacy_rows(db, "t",
                                 {spec(LegacyColumnKind::CastText, "a", "'0'"),
                                  spec(LegacyColumnKind::Coalesce, "b", "''", "'[]'")},
                                 std::nullopt);
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0], (Json{{"a", nullptr}, {"b", "[]"}}));
}

TEST_F(LegacyDbReaderTest, MissingTableReadsEmptyAndCountsZero) {
  exec_sql(db, "create table settings (api_key text); insert into settings values ('k');");
  auto columns = legacy_table_columns(db, "spaces");
  ASSERT_TRUE(columns.ok()) << columns.error();
  EXPECT_TRUE(columns->empty());
  auto rows = select_legacy_rows(db, "spaces", {spec(LegacyColumnKind::Plain, "id", "''")}, std::nullopt);
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_TRUE(rows->empty());
  EXPECT_EQ(count_legacy_rows(db, "spaces"), 0);
  EXPECT_EQ(count_legacy_rows(db, "settings"), 1);
}

TEST_F(LegacyDbReaderTest, QuerySkipsBlankAndMalformedRows) {
  exec_sql(db, "create table t (v text); insert into t values ('  {\"a\":1} '), ('   '), (null), ('{oops'), ('[2]');");
  auto rows = query_legacy_json_rows(db, "select v from t;");
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(*rows, (std::vector<Json>{Json{{"a", 1}}, Json::array({2})}));
  auto bad = query_legacy_json_rows(db, "select from nowhere;");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("syntax error"), std::string::npos) << bad.error();
}

TEST_F(LegacyDbReaderTest, FileThatIsNoDatabaseCountsZeroAndFailsOtherwise) {
  testing::write_file(db, std::string(4096, 'x'));
  EXPECT_EQ(count_legacy_rows(db, "chat_messages"), 0);
  auto columns = legacy_table_columns(db, "chat_messages");
  ASSERT_FALSE(columns.ok());
  EXPECT_EQ(columns.error(), "file is not a database");
  EXPECT_EQ(count_legacy_rows(env.root() / "absent.db", "chat_messages"), 0);
  EXPECT_FALSE(fs::exists(env.root() / "absent.db"));
}

TEST(LegacyJsonColumn, ReadsJsonTextsAndKeepsOtherValues) {
  Json row = {
      {"object", "  {\"k\": [1]}  "}, {"plain", "not json"},      {"blank", "   "}, {"number", 5}, {"null", nullptr},
      {"array", Json::array({1})},    {"text_json", "\"quoted\""}};
  EXPECT_EQ(legacy_json_column(row, "object"), Json({{"k", {1}}}));
  EXPECT_EQ(legacy_json_column(row, "plain"), Json("not json"));
  EXPECT_EQ(legacy_json_column(row, "blank"), std::nullopt);
  EXPECT_EQ(legacy_json_column(row, "number"), Json(5));
  EXPECT_EQ(legacy_json_column(row, "null"), std::nullopt);
  EXPECT_EQ(legacy_json_column(row, "absent"), std::nullopt);
  EXPECT_EQ(legacy_json_column(row, "array"), Json::array({1}));
  EXPECT_EQ(legacy_json_column(row, "text_json"), Json("quoted"));
}

TEST_F(LegacyDbReaderTest, ReadsAReadOnlyFolderWithoutWritingIt) {
  exec_sql(db, "create table chat_messages (id text); insert into chat_messages values ('m1');");
  auto before = folder_listing(db.parent_path());
  fs::permissions(db.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(count_legacy_rows(db, "chat_messages"), 1);
  fs::permissions(db.parent_path(), fs::perms::owner_all);
  EXPECT_EQ(folder_listing(db.parent_path()), before);
}

// Points TMPDIR at a folder of the test for its lifetime.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const fs::path& dir) {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (saved_) ::setenv("TMPDIR", saved_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> saved_;
};

// A child process opens the database in WAL mode, commits rows that stay in
// the log (no checkpoint), reports, and holds the connection until told to end.
pid_t hold_wal_database(const fs::path& db, int& release_fd) {
  int ready[2], release[2];
  EXPECT_EQ(pipe(ready), 0);
  EXPECT_EQ(pipe(release), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    close(release[1]);
    auto handle = open_database_file(db);
    if (!handle.ok()) _exit(2);
    const char* sql =
        "pragma journal_mode=wal; pragma wal_autocheckpoint=0;"
        "create table chat_messages (id text, content text);"
        "insert into chat_messages values ('m1', 'first'), ('m2', 'second');";
    if (!handle->exec(sql).ok()) _exit(3);
    char byte = 1;
    (void)!write(ready[1], &byte, 1);
    (void)!read(release[0], &byte, 1);
    _exit(0);  // without closing: the log stays as it is
  }
  close(ready[1]);
  close(release[0]);
  char byte = 0;
  EXPECT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  release_fd = release[1];
  return pid;
}

TEST_F(LegacyDbReaderTest, WalDatabaseHeldByAnotherProcessReadsCommittedRowsAndStaysUnchanged) {
  const fs::path private_tmp = env.root() / "tmp";
  fs::create_directories(private_tmp);
  ScopedTmpDir tmp(private_tmp);
  int release_fd = -1;
  pid_t holder = hold_wal_database(db, release_fd);
  ASSERT_GT(holder, 0);
  fs::path wal = db.string() + "-wal";
  ASSERT_TRUE(fs::exists(wal));
  const std::string db_bytes = testing::read_file(db);
  const std::string wal_bytes = testing::read_file(wal);
  const auto db_time = fs::last_write_time(db);
  const auto listing = folder_listing(db.parent_path());

  auto rows = select_legacy_rows(db, "chat_messages",
                                 {spec(LegacyColumnKind::Plain, "id", "''"),
                                  spec(LegacyColumnKind::Coalesce, "content", "''", "''")},
                                 std::nullopt);
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(*rows, (std::vector<Json>{{{"id", "m1"}, {"content", "first"}}, {{"id", "m2"}, {"content", "second"}}}));
  EXPECT_EQ(count_legacy_rows(db, "chat_messages"), 2);

  EXPECT_EQ(testing::read_file(db), db_bytes);
  EXPECT_EQ(testing::read_file(wal), wal_bytes);
  EXPECT_EQ(fs::last_write_time(db), db_time);
  EXPECT_EQ(folder_listing(db.parent_path()), listing);
  // The private copies are gone.
  EXPECT_TRUE(fs::is_empty(private_tmp));

  close(release_fd);
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The earlier build died inside a transaction: its rollback journal lies
// beside the database. The committed rows are read (the journal replayed into
// a private copy) and neither file changes.
TEST_F(LegacyDbReaderTest, DatabaseWithAJournalLeftByACrashReadsItsCommittedRows) {
  const fs::path private_tmp = env.root() / "tmp";
  fs::create_directories(private_tmp);
  ScopedTmpDir tmp(private_tmp);
  exec_sql(db, "create table chat_messages (id text, content text); insert into chat_messages values ('m1', 'kept');");
  pid_t pid = fork();
  if (pid == 0) {
    auto handle = open_database_file(db);
    if (!handle.ok()) _exit(2);
    // A tiny cache makes the open transaction spill its pages into the file.
    const char* sql =
        "pragma cache_size=1; begin;"
        "insert into chat_messages select 'x' || value, hex(randomblob(2000)) from generate_series(1, 200);";
    if (!handle->exec(sql).ok()) {
      // Without generate_series, a recursive select does the same.
      const char* fallback =
          "with recursive n(i) as (select 1 union all select i + 1 from n where i < 200) "
          "insert into chat_messages select 'x' || i, hex(randomblob(2000)) from n;";
      if (!handle->exec(fallback).ok()) _exit(3);
    }
    _exit(0);  // dies inside the transaction
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  fs::path journal = db.string() + "-journal";
  ASSERT_TRUE(fs::exists(journal));
  const std::string db_bytes = testing::read_file(db);
  const std::string journal_bytes = testing::read_file(journal);
  const auto listing = folder_listing(db.parent_path());

  EXPECT_EQ(count_legacy_rows(db, "chat_messages"), 1);
  auto rows = query_legacy_json_rows(db, "select json_object('id', id) from chat_messages;");
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(*rows, (std::vector<Json>{{{"id", "m1"}}}));

  EXPECT_EQ(testing::read_file(db), db_bytes);
  EXPECT_EQ(testing::read_file(journal), journal_bytes);
  EXPECT_EQ(folder_listing(db.parent_path()), listing);
  EXPECT_TRUE(fs::is_empty(private_tmp));
}

}  // namespace
}  // namespace zarvo
