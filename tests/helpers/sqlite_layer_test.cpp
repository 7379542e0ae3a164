// The SQLite layer on real files: a file's connections opened once and kept,
// its schema step run once per file (again for a file replaced or made
// anew), the user_version steps, and a removed folder's connections closed.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers/sqlite_statement.h"
#include "support/temp_env.h"

namespace fs = std::filesystem;

namespace zarvo {
namespace {

class SqliteLayer : public ::testing::Test {
 protected:
  SqliteFileSetup counting_setup() {
    return SqliteFileSetup{.connection_sql = "PRAGMA synchronous = NORMAL",
                           .migrate = [this](SqliteConnection& db) -> Status {
                             ++migrations;
                             return db.exec("CREATE TABLE IF NOT EXISTS notes (id TEXT PRIMARY KEY)");
                           }};
  }
  int64_t count_notes(SqliteConnection& db) { return query_count(db, "SELECT COUNT(*) FROM notes").value_or(-1); }
  testing::TempEnv env;
  std::atomic<int> migrations{0};
};

TEST_F(SqliteLayer, AFileIsOpenedAndMadeCurrentOncePerProcess) {
  const fs::path file = env.root() / "once.sqlite";
  const SqliteFileSetup setup = counting_setup();
  for (int i = 0; i < 20; ++i) {
    auto db = lease_database_file(file, setup);
    ASSERT_TRUE(db.ok()) << db.error();
    SqliteStatement insert(*db, "INSERT INTO notes VALUES (?1)");
    ASSERT_TRUE(insert.bind(1, "n" + std::to_string(i)).run().ok());
  }
  EXPECT_EQ(database_file_open_count(file), 1u);
  EXPECT_EQ(migrations, 1);
  // Two held at once: a second connection, kept beside the first.
  {
    auto a = lease_database_file(file, setup);
    auto b = lease_database_file(file, setup);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(count_notes(*b), 20);
  }
  EXPECT_EQ(database_file_open_count(file), 2u);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(lease_database_file(file, setup).ok());
  EXPECT_EQ(database_file_open_count(file), 2u);
  EXPECT_EQ(migrations, 1);
}

// A file removed, or replaced by another, under the kept connection: the
// next lease opens the file now at the path and makes it current, without
// touching it through the old connection.
TEST_F(SqliteLayer, AFileRemovedOrReplacedIsOpenedAndMadeCurrentAgain) {
  const fs::path file = env.root() / "moved.sqlite";
  const SqliteFileSetup setup = counting_setup();
  struct Case {
    const char* name;
    void (*change)(const fs::path& file, const fs::path& root);
  };
  const Case cases[] = {
      {"removed", [](const fs::path& file, const fs::path&) { fs::remove(file); }},
      // Its connection closed first (pushed out of the pool by other
      // files), so the new file may get the old one's inode.
      {"removed after its connection closed",
       [](const fs::path& file, const fs::path& root) {
         for (int i = 0; i < 16; ++i) ASSERT_TRUE(lease_database_file(root / ("pushed-" + std::to_string(i))).ok());
         fs::remove(file);
       }},
      {"replaced",
       [](const fs::path& file, const fs::path& root) {
         const fs::path other = root / "other.sqlite";
         ASSERT_TRUE(open_database_file(other).value().exec("CREATE TABLE unrelated (x)").ok());
         fs::rename(other, file);
       }},
  };
  {
    auto db = lease_database_file(file, setup);
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(db->exec("INSERT INTO notes VALUES ('kept')").ok());
  }
  int expected = 1;
  for (const Case& c : cases) {
    c.change(file, env.root());
    auto db = lease_database_file(file, setup);
    ASSERT_TRUE(db.ok()) << c.name << ": " << db.error();
    EXPECT_EQ(migrations, ++expected) << c.name;
    EXPECT_EQ(count_notes(*db), 0) << c.name;
  }
}

TEST_F(SqliteLayer, UserVersionStepsRunOnceEachFromTheFilesVersion) {
  const fs::path file = env.root() / "steps.sqlite";
  std::vector<int> ran;
  const std::vector<SqliteSchemaStep> steps = {
      [&](SqliteConnection& db) {
        ran.push_back(0);
        return db.exec("CREATE TABLE a (x)");
      },
      [&](SqliteConnection& db) {
        ran.push_back(1);
        return db.exec("ALTER TABLE a ADD COLUMN y");
      },
  };
  {
    SqliteConnection db = open_database_file(file).value();
    ASSERT_TRUE(run_schema_steps(db, std::span(steps).first(1)).ok());
    EXPECT_EQ(read_user_version(db).value(), 1);
    ASSERT_TRUE(run_schema_steps(db, steps).ok());
    ASSERT_TRUE(run_schema_steps(db, steps).ok());
    EXPECT_EQ(read_user_version(db).value(), 2);
  }
  EXPECT_EQ(ran, (std::vector<int>{0, 1}));
  // A failing step leaves the file at the last one done, and nothing of its own.
  const std::vector<SqliteSchemaStep> failing = {
      steps[0], steps[1],
      [](SqliteConnection& db) -> Status {
        ZARVO_TRY_STATUS(db.exec("CREATE TABLE b (x)"));
        return Error{"step failed"};
      }};
  SqliteConnection db = open_database_file(file).value();
  Status failed = run_schema_steps(db, failing);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "step failed");
  EXPECT_EQ(read_user_version(db).value(), 2);
  EXPECT_EQ(query_count(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'b'").value(), 0);
}

TEST_F(SqliteLayer, ARemovedFoldersKeptConnectionsAreClosed) {
  const fs::path inside = env.root() / "space" / "inside.sqlite";
  const fs::path outside = env.root() / "spaces" / "outside.sqlite";
  fs::create_directories(inside.parent_path());
  fs::create_directories(outside.parent_path());
  const SqliteFileSetup setup = counting_setup();
  for (const fs::path& file : {inside, outside}) ASSERT_TRUE(lease_database_file(file, setup).ok());
  drop_pooled_database_connections(env.root() / "space");
  for (const fs::path& file : {inside, outside}) ASSERT_TRUE(lease_database_file(file, setup).ok());
  EXPECT_EQ(database_file_open_count(inside), 2u);
  EXPECT_EQ(database_file_open_count(outside), 1u);
}

}  // namespace
}  // namespace zarvo
