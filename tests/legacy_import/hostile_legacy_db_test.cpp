// A legacy database built to hurt the import: views over queries without
// end, more rows than an import may take, pipes under the database's names,
// and values nested deeper than the store can write back. Each is refused
// within its limit, with nothing read into a store.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "legacy_import/legacy_data_detection.h"
#include "legacy_import/legacy_database_import.h"
#include "legacy_import/legacy_db_reader.h"
#include "legacy_import/sqlite_fixture.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::exec_sql;

constexpr std::array<std::string_view, 2> kCounted = {"chat_sessions", "chat_messages"};

// A view whose recursive query never ends; with `rows` it yields a row per
// step, without it none at all.
std::string endless_view(const char* name, bool rows) {
  return std::string("create view ") + name +
         " as with recursive counter(n) as (select 1 union all select n + 1 from counter) "
         "select n as id, 'c1' as session_id, 'text' as content from counter" +
         (rows ? "" : " where n < 0") + ";";
}

LegacyReadLimits short_limits() {
  LegacyReadLimits limits;
  limits.time_budget = std::chrono::milliseconds(150);
  return limits;
}

class HostileLegacyDb : public ::testing::Test {
 protected:
  testing::TempEnv env;
  fs::path db = env.root() / "legacy" / "zarvo.db";
};

TEST_F(HostileLegacyDb, AQueryWithoutEndStopsAtTheTimeBudget) {
  exec_sql(db, endless_view("chat_messages", false));
  auto read = read_legacy_import(db, short_limits());
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "legacy database took too long");
  EXPECT_EQ(read.error_kind(), ErrorKind::TimedOut);

  // Counting for detection has its own budget; a count cut short still
  // finds the database, whose import then says what went wrong.
  testing::ScopedVariables variables;
  variables.set("ZARVO_LEGACY_DB_TIME_BUDGET_MS", "150");
  EXPECT_EQ(sum_legacy_rows(db, kCounted), 1);
  EXPECT_EQ(choose_legacy_db({db}), db);
  EXPECT_EQ(count_legacy_rows(db, "chat_messages"), 0);
}

TEST_F(HostileLegacyDb, AnImportTakesNoMoreRowsOrBytesThanItsCaps) {
  exec_sql(db, endless_view("chat_messages", true));
  LegacyReadLimits rows = short_limits();
  rows.time_budget = std::chrono::seconds(30);
  rows.max_rows = 1000;
  auto endless = read_legacy_import(db, rows);
  ASSERT_FALSE(endless.ok());
  EXPECT_EQ(endless.error(), "legacy database holds more than the 1000 rows one import may read");

  fs::path wide = env.root() / "wide" / "zarvo.db";
  exec_sql(wide,
           "create table chat_messages (id text, content text);"
           "insert into chat_messages values ('a', printf('%.500c', 'x')), ('b', printf('%.500c', 'y'));");
  LegacyReadLimits bytes;
  bytes.max_bytes = 800;
  auto large = read_legacy_import(wide, bytes);
  ASSERT_FALSE(large.ok());
  EXPECT_EQ(large.error(), "legacy database holds more than the 800 bytes one import may read");
  bytes.max_bytes = 4000;
  auto fits = read_legacy_import(wide, bytes);
  ASSERT_TRUE(fits.ok()) << fits.error();
  EXPECT_EQ(fits->chat_messages.size(), 2u);
}

// Opening a pipe would wait for a writer that never comes: neither the
// database's name nor its log's may lead to one, through a link or not.
TEST_F(HostileLegacyDb, PipesAreNeverOpened) {
  fs::create_directories(db.parent_path());
  fs::path pipe = env.root() / "legacy" / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::path linked = env.root() / "legacy" / "linked.db";
  fs::create_symlink(pipe, linked);
  ASSERT_EQ(::mkfifo(db.c_str(), 0600), 0);
  for (const fs::path& path : {db, linked}) {
    auto opened = open_legacy_db(path);
    ASSERT_FALSE(opened.ok()) << path;
    EXPECT_EQ(opened.error(), path.string() + " is not a regular file");
    EXPECT_EQ(sum_legacy_rows(path, kCounted), 0) << path;
    EXPECT_FALSE(read_legacy_import(path).ok()) << path;
  }
  EXPECT_EQ(choose_legacy_db({db, linked}), std::nullopt);

  fs::path with_log = env.root() / "logged" / "zarvo.db";
  exec_sql(with_log, "create table chat_sessions (id text); insert into chat_sessions values ('s');");
  fs::path wal = with_log.string() + "-wal";
  ASSERT_EQ(::mkfifo(wal.c_str(), 0600), 0);
  auto logged = read_legacy_import(with_log);
  ASSERT_FALSE(logged.ok());
  EXPECT_EQ(logged.error(), wal.string() + " is not a regular file");
}

// The store writes a free JSON member nested at most 126 levels: a column
// one level deeper fails the whole read, so nothing of it is ever applied.
TEST_F(HostileLegacyDb, ValuesTheStoreCouldNotWriteFailTheRead) {
  auto metadata_nested = [](size_t levels) {
    // {"v": [[…]]}: the object and levels - 1 arrays.
    return "{\"v\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  struct Case {
    size_t levels;
    bool read;
  } cases[] = {{126, true}, {127, false}};
  for (const Case& c : cases) {
    fs::path file = env.root() / std::to_string(c.levels) / "zarvo.db";
    exec_sql(file,
             "create table chat_sessions (id text, metadata text);"
             "insert into chat_sessions values ('s', '" +
                 metadata_nested(c.levels) + "');");
    auto read = read_legacy_import(file);
    ASSERT_EQ(read.ok(), c.read) << c.levels;
    if (!c.read) {
      EXPECT_EQ(read.error(),
                "legacy database holds a value nested more than 126 levels deep, which the store cannot keep; "
                "nothing was imported");
    }
  }
}

}  // namespace
}  // namespace zarvo
