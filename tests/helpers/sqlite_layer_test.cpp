// The SQLite layer on real files: a file's connections opened once and kept,
// its schema step run once per file (again for a file replaced or made
// anew), the user_version steps, a removed folder's connections closed, the
// write turn of a file (threads in line, a thread that holds it already,
// another process) and the readers beside it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "helpers/child_process.h"
#include "helpers/sqlite_statement.h"
#include "support/temp_env.h"

extern char** environ;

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
  // The same with a write-ahead log, so readers read beside the writer.
  SqliteFileSetup logged_setup() {
    SqliteFileSetup setup = counting_setup();
    setup.connection_sql = "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL";
    return setup;
  }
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
  const std::vector<SqliteSchemaStep> failing = {steps[0], steps[1], [](SqliteConnection& db) -> Status {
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

// Threads that write one file at once (in transactions and single
// statements) take the file's write turn one after another: none answers
// busy, no two write at once, and each write is on disk (seen by a
// connection of its own) once it is answered.
TEST_F(SqliteLayer, ThreadsWritingOneFileTakeTheirTurns) {
  const fs::path file = env.root() / "turns.sqlite";
  const SqliteFileSetup setup = logged_setup();
  constexpr int kThreads = 8, kWrites = 25;
  ASSERT_TRUE(lease_database_file(file, setup).ok());  // made, and its log begun, once
  std::atomic<int> writing{0}, most_writing{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i) {
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        Status written = [&]() -> Status {
          ZARVO_TRY_ASSIGN(SqliteConnection db, lease_database_file(file, setup));
          if (i % 2) return SqliteStatement(db, "INSERT INTO notes VALUES ('" + id + "')").run();
          // Read, then write, in one transaction: the read is on the writing connection.
          return sqlite_in_transaction(db, [&]() -> Status {
            const int now = ++writing;
            for (int most = most_writing; now > most && !most_writing.compare_exchange_weak(most, now);) {
            }
            ZARVO_TRY_ASSIGN(int64_t before, query_count(db, "SELECT COUNT(*) FROM notes"));
            (void)before;
            Status inserted = SqliteStatement(db, "INSERT INTO notes VALUES (?1)").bind(1, id).run();
            --writing;
            return inserted;
          });
        }();
        Result<SqliteConnection> own = open_database_file(file);
        Result<int64_t> stored = own.ok() ? query_count(*own, "SELECT COUNT(*) FROM notes WHERE id = '" + id + "'")
                                          : Result<int64_t>(Error{own.error()});
        std::lock_guard lock(mutex);
        if (!written.ok()) failures.push_back(id + ": " + written.error());
        else if (!stored.ok() || *stored != 1) failures.push_back(id + ": not on disk once answered");
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
  EXPECT_EQ(most_writing, 1);
  Result<SqliteConnection> db = lease_database_reader(file, setup);
  ASSERT_TRUE(db.ok()) << db.error();
  EXPECT_EQ(count_notes(*db), kThreads * kWrites);
}

// A reader refuses every write, also on a file it found missing (made and
// made current through the writer first).
TEST_F(SqliteLayer, AReaderRefusesWrites) {
  const fs::path file = env.root() / "reader.sqlite";
  const SqliteFileSetup setup = counting_setup();
  Result<SqliteConnection> reader = lease_database_reader(file, setup);
  ASSERT_TRUE(reader.ok()) << reader.error();
  EXPECT_TRUE(reader->is_reader());
  EXPECT_EQ(migrations, 1);
  EXPECT_EQ(count_notes(*reader), 0);
  for (const char* write :
       {"INSERT INTO notes VALUES ('x')", "CREATE TABLE other (x)", "DELETE FROM notes", "BEGIN IMMEDIATE"}) {
    Status refused = reader->exec(write);
    ASSERT_FALSE(refused.ok()) << write;
    EXPECT_EQ(refused.error(), "attempt to write a readonly database") << write;
    (void)reader->exec("ROLLBACK");
  }
  Result<SqliteConnection> writer = lease_database_file(file, setup);
  ASSERT_TRUE(writer.ok()) << writer.error();
  EXPECT_FALSE(writer->is_reader());
  EXPECT_EQ(count_notes(*writer), 0);
}

// Beside a write in progress on another thread, a reader answers at once
// with what was committed before it, and another writer waits in line in
// the process (not in SQLite's busy wait) and writes once the first commits.
TEST_F(SqliteLayer, ReadersReadBesideALongWriteAndWritersWaitInLine) {
  const fs::path file = env.root() / "beside.sqlite";
  const SqliteFileSetup setup = logged_setup();
  {
    auto db = lease_database_file(file, setup);
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(db->exec("INSERT INTO notes VALUES ('committed')").ok());
  }
  auto long_write = lease_database_file(file, setup);
  ASSERT_TRUE(long_write.ok()) << long_write.error();
  auto transaction = SqliteTransaction::begin(*long_write);
  ASSERT_TRUE(transaction.ok()) << transaction.error();
  ASSERT_TRUE(long_write->exec("INSERT INTO notes VALUES ('first')").ok());
  {
    Result<SqliteConnection> reader = lease_database_reader(file, setup);
    ASSERT_TRUE(reader.ok()) << reader.error();
    EXPECT_EQ(count_notes(*reader), 1);
  }
  Status second;
  std::thread writer([&] {
    second = [&]() -> Status {
      ZARVO_TRY_ASSIGN(SqliteConnection db, lease_database_file(file, setup));
      return sqlite_in_transaction(db, [&] { return db.exec("INSERT INTO notes VALUES ('second')"); });
    }();
  });
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // a hang guard
  while (database_file_writers_waiting(file) == 0 && std::chrono::steady_clock::now() < guard)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(database_file_writers_waiting(file), 1);
  ASSERT_TRUE(transaction->commit().ok());
  writer.join();
  ASSERT_TRUE(second.ok()) << second.error();
  Result<SqliteConnection> reader = lease_database_reader(file, setup);
  ASSERT_TRUE(reader.ok()) << reader.error();
  EXPECT_EQ(count_notes(*reader), 3);
}

// A commit on a connection that leaves the log's copy beside it returns with
// its pages in the log only; the task then copies them into the file and
// truncates a log grown past what is kept. Commits while the copy is held
// only ask again; readers see every row throughout.
TEST_F(SqliteLayer, ACommitLeavesTheLogsCopyToATaskBesideIt) {
  const fs::path file = env.root() / "beside.sqlite";
  SqliteFileSetup setup = logged_setup();
  setup.checkpoint_beside = true;
  const std::string log = file.string() + "-wal";
  auto size_of = [](const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? uintmax_t{0} : size;
  };
  hold_log_checkpoints(true);
  {
    Result<SqliteConnection> db = lease_database_file(file, setup);
    ASSERT_TRUE(db.ok()) << db.error();
    // Some 24 MiB of rows, in one transaction and then in a few more.
    const std::string row(4000, 'x');
    for (int round = 0; round < 4; ++round) {
      Status written = sqlite_in_transaction(*db, [&]() -> Status {
        for (int i = 0; i < (round == 0 ? 5000 : 300); ++i)
          ZARVO_TRY_STATUS(
              db->exec("INSERT INTO notes VALUES ('" + std::to_string(round) + "-" + std::to_string(i) + row + "')"));
        return {};
      });
      ASSERT_TRUE(written.ok()) << written.error();
    }
    EXPECT_GT(size_of(log), static_cast<uintmax_t>(kKeptLogBytes));
    EXPECT_LT(size_of(file), uintmax_t{1} << 20) << "a commit copied the log into the file itself";
    EXPECT_EQ(count_notes(*db), 5900);
  }
  hold_log_checkpoints(false);
  wait_for_log_checkpoints();
  EXPECT_GT(size_of(file), static_cast<uintmax_t>(kKeptLogBytes));
  EXPECT_EQ(size_of(log), 0u);
  Result<SqliteConnection> reader = lease_database_reader(file, setup);
  ASSERT_TRUE(reader.ok()) << reader.error();
  EXPECT_EQ(count_notes(*reader), 5900);
}

// A thread that holds a connection on a file and leases another (a call
// inside a call) never waits for itself: the second reads what was
// committed, writes while the first is outside a transaction, and while the
// first writes is refused at once as busy; a reader on that thread refuses
// writes. The first still commits.
TEST_F(SqliteLayer, ANestedLeaseOnOneThreadNeverWaitsForItself) {
  const fs::path file = env.root() / "nested.sqlite";
  const SqliteFileSetup setup = logged_setup();
  Result<SqliteConnection> outer = lease_database_file(file, setup);
  ASSERT_TRUE(outer.ok()) << outer.error();
  {
    Result<SqliteConnection> inner = lease_database_file(file, setup);
    ASSERT_TRUE(inner.ok()) << inner.error();
    EXPECT_NE(inner->handle(), outer->handle());
    EXPECT_FALSE(inner->is_reader());
    EXPECT_TRUE(inner->exec("INSERT INTO notes VALUES ('inner, outer idle')").ok());
  }
  Status done = sqlite_in_transaction(*outer, [&]() -> Status {
    ZARVO_TRY_STATUS(outer->exec("INSERT INTO notes VALUES ('outer')"));
    struct Case {
      bool as_reader;
      const char* refusal;
      ErrorKind kind;
    };
    for (const Case& c : {Case{false, "database is locked", ErrorKind::Busy},
                          Case{true, "attempt to write a readonly database", ErrorKind::General}}) {
      Result<SqliteConnection> inner =
          c.as_reader ? lease_database_reader(file, setup) : lease_database_file(file, setup);
      if (!inner.ok()) return Error{"inner lease: " + inner.error()};
      EXPECT_EQ(inner->is_reader(), c.as_reader);
      EXPECT_EQ(count_notes(*inner), 1) << c.refusal;
      Status refused = inner->exec("INSERT INTO notes VALUES ('inner, outer writing')");
      EXPECT_FALSE(refused.ok()) << c.refusal;
      if (!refused.ok()) {
        EXPECT_EQ(refused.error(), c.refusal);
        EXPECT_EQ(refused.error_kind(), c.kind) << c.refusal;
      }
    }
    return {};
  });
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(count_notes(*outer), 2);
}

// A long transaction that changes only temporary tables or an attached
// file leaves the file's turn free: another connection on the same thread
// writes the file meanwhile.
TEST_F(SqliteLayer, ChangesOutsideTheFileLeaveItsTurnFree) {
  const fs::path file = env.root() / "main.sqlite";
  const fs::path other = env.root() / "attached.sqlite";
  const SqliteFileSetup setup = logged_setup();
  Result<SqliteConnection> staging = open_database_file(file, setup);
  ASSERT_TRUE(staging.ok()) << staging.error();
  ASSERT_TRUE(staging
                  ->exec("ATTACH DATABASE '" + other.string() +
                         "' AS side;"
                         "CREATE TABLE side.rows (x); CREATE TEMP TABLE run (x); BEGIN;"
                         "INSERT INTO run VALUES (1); INSERT INTO side.rows VALUES (1);")
                  .ok());
  Result<SqliteConnection> db = lease_database_file(file, setup);
  ASSERT_TRUE(db.ok()) << db.error();
  Status written = sqlite_in_transaction(*db, [&] { return db->exec("INSERT INTO notes VALUES ('beside')"); });
  EXPECT_TRUE(written.ok()) << written.error();
  EXPECT_TRUE(staging->exec("INSERT INTO run VALUES (2); COMMIT").ok());
  EXPECT_EQ(count_notes(*db), 1);
}

// A savepoint keeps its changes when committed and takes them back when
// dropped, nested in a transaction or in another savepoint; one begun
// outside a transaction ends as one, the file's turn given back.
TEST_F(SqliteLayer, SavepointsKeepOrTakeBackTheirChanges) {
  Result<SqliteConnection> db = lease_database_file(env.root() / "saves.sqlite", counting_setup());
  ASSERT_TRUE(db.ok()) << db.error();
  auto note = [&](const char* id) { return db->exec(std::string("INSERT INTO notes VALUES ('") + id + "')"); };
  {
    Result<SqliteTransaction> transaction = SqliteTransaction::begin(*db);
    ASSERT_TRUE(transaction.ok()) << transaction.error();
    {
      Result<SqliteSavepoint> outer = SqliteSavepoint::begin(*db);
      ASSERT_TRUE(outer.ok()) << outer.error();
      ASSERT_TRUE(note("kept").ok());
      {
        Result<SqliteSavepoint> inner = SqliteSavepoint::begin(*db);
        ASSERT_TRUE(inner.ok()) << inner.error();
        ASSERT_TRUE(note("dropped").ok());
      }
      EXPECT_EQ(count_notes(*db), 1);
      EXPECT_TRUE(outer->commit().ok());
    }
    {
      Result<SqliteSavepoint> undone = SqliteSavepoint::begin(*db);
      ASSERT_TRUE(undone.ok()) << undone.error();
      ASSERT_TRUE(note("undone").ok());
    }
    EXPECT_FALSE(db->in_autocommit());
    EXPECT_TRUE(transaction->commit().ok());
  }
  EXPECT_EQ(count_notes(*db), 1);
  for (bool commit : {true, false}) {
    {
      Result<SqliteSavepoint> alone = SqliteSavepoint::begin(*db);
      ASSERT_TRUE(alone.ok()) << alone.error();
      ASSERT_TRUE(note(commit ? "alone" : "gone").ok());
      if (commit) {
        EXPECT_TRUE(alone->commit().ok());
      }
    }
    EXPECT_TRUE(db->in_autocommit());
    // The turn is free again: another thread's write goes through.
    std::thread other([&] {
      Result<SqliteConnection> second = lease_database_file(env.root() / "saves.sqlite", counting_setup());
      ASSERT_TRUE(second.ok()) << second.error();
      EXPECT_TRUE(
          sqlite_in_transaction(*second, [&] { return second->exec("DELETE FROM notes WHERE id = 'none'"); }).ok());
    });
    other.join();
  }
  EXPECT_EQ(count_notes(*db), 2);
  EXPECT_EQ(query_count(*db, "SELECT COUNT(*) FROM notes WHERE id IN ('kept', 'alone')").value_or(-1), 2);
}

// A commit that fails (a deferred key check) rolls the transaction back:
// the connection is outside any transaction again, nothing of the body is
// kept, and the file's turn is free for another thread.
TEST_F(SqliteLayer, AFailedCommitRollsBack) {
  const fs::path file = env.root() / "keys.sqlite";
  const SqliteFileSetup setup{.connection_sql = "PRAGMA foreign_keys = ON",
                              .migrate = [](SqliteConnection& db) -> Status {
                                return db.exec(
                                    "CREATE TABLE IF NOT EXISTS parents (id TEXT PRIMARY KEY);"
                                    "CREATE TABLE IF NOT EXISTS children (id TEXT, parent TEXT REFERENCES parents(id) "
                                    "DEFERRABLE INITIALLY DEFERRED)");
                              }};
  Result<SqliteConnection> db = lease_database_file(file, setup);
  ASSERT_TRUE(db.ok()) << db.error();
  Status written = sqlite_in_transaction(*db, [&] { return db->exec("INSERT INTO children VALUES ('c', 'none')"); });
  EXPECT_FALSE(written.ok());
  EXPECT_TRUE(db->in_autocommit());
  EXPECT_EQ(query_count(*db, "SELECT COUNT(*) FROM children").value_or(-1), 0);
  std::thread other([&] {
    Result<SqliteConnection> second = lease_database_file(file, setup);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_TRUE(sqlite_in_transaction(*second, [&] { return second->exec("INSERT INTO parents VALUES ('p')"); }).ok());
  });
  other.join();
  EXPECT_EQ(query_count(*db, "SELECT COUNT(*) FROM parents").value_or(-1), 1);
}

constexpr const char* kChildFileVariable = "ZARVO_SQLITE_LAYER_CHILD_FILE";

// Another process writing the file while this one holds the writer in a
// write transaction waits for it (SQLite's busy wait) and then succeeds.
TEST_F(SqliteLayer, AnotherProcessWritingTheFileWaitsAndSucceeds) {
  const fs::path file = env.root() / "shared.sqlite";
  const SqliteFileSetup setup = logged_setup();
  Result<SqliteConnection> db = lease_database_file(file, setup);
  ASSERT_TRUE(db.ok()) << db.error();
  Result<SqliteTransaction> transaction = SqliteTransaction::begin(*db);
  ASSERT_TRUE(transaction.ok()) << transaction.error();
  ASSERT_TRUE(db->exec("INSERT INTO notes VALUES ('parent')").ok());

  OwnedFd read_end, write_end;
  ASSERT_TRUE(make_cloexec_pipe(read_end, write_end));
  const std::string variable = std::string(kChildFileVariable) + "=" + file.string();
  std::vector<char*> envp{const_cast<char*>(variable.c_str())};
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  Result<pid_t> child =
      spawn_in_own_process_group({fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=SqliteLayerChild.*"}, -1,
                                 write_end.fd, 2, std::nullopt, envp.data());
  ASSERT_TRUE(child.ok()) << child.error();
  write_end.reset();
  // The child says when it starts its write; the parent's lock is held till then.
  std::string out;
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (out.find("child writing") == std::string::npos && std::chrono::steady_clock::now() < guard) {
    pollfd ready{read_end.fd, POLLIN, 0};
    if (::poll(&ready, 1, 1000) <= 0) continue;
    char buffer[512];
    ssize_t got = ::read(read_end.fd, buffer, sizeof buffer);
    if (got <= 0) break;
    out.append(buffer, static_cast<size_t>(got));
  }
  EXPECT_NE(out.find("child writing"), std::string::npos) << out;
  ASSERT_TRUE(transaction->commit().ok());
  char buffer[512];
  for (ssize_t got; (got = ::read(read_end.fd, buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<size_t>(got));
  int status = 0;
  while (::waitpid(*child, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(out.find("child wrote"), std::string::npos) << out;
  EXPECT_EQ(count_notes(*db), 2);
}

// The other process of the test above: writes one row through its own
// writer, waiting out the parent's lock. Runs only when started by it.
TEST(SqliteLayerChild, WritesOneRow) {
  const char* file = std::getenv(kChildFileVariable);
  if (!file) GTEST_SKIP() << "started only by AnotherProcessWritingTheFileWaitsAndSucceeds";
  Result<SqliteConnection> db = lease_database_file(file);
  ASSERT_TRUE(db.ok()) << db.error();
  std::printf("child writing\n");
  std::fflush(stdout);
  Status written = sqlite_in_transaction(*db, [&] { return db->exec("INSERT INTO notes VALUES ('child')"); });
  ASSERT_TRUE(written.ok()) << written.error();
  std::printf("child wrote\n");
  std::fflush(stdout);
}

}  // namespace
}  // namespace zarvo
