// A database file beneath a held folder is reached through the folder's
// descriptor: its log and shared-memory file land beside it, a link planted
// in place of the folder afterwards leads nowhere else, and a link in place
// of the file itself is refused.
#include "helpers/held_database_name.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "helpers/owned_fd.h"
#include "helpers/sqlite_connection.h"
#include "helpers/sqlite_statement.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

Result<int64_t> count_notes(const HeldFolder& folder) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, lease_database_beneath(folder, "index.sqlite"));
  return query_count(db, "SELECT COUNT(*) FROM notes");
}

TEST(HeldDatabaseName, TheFileItsLogAndItsSharedMemoryStayBeneathTheFolderHeld) {
  testing::TempEnv env;
  const fs::path folder = env.root() / "ws" / "memory";
  fs::create_directories(folder);
  Result<HeldFolder> held = HeldFolder::open_real(fs::canonical(folder));
  ASSERT_TRUE(held) << held.error();
  {
    Result<HeldDatabaseName> name = database_file_beneath(*held, "index.sqlite");
    ASSERT_TRUE(name) << name.error();
    EXPECT_EQ(database_file_beneath(*held, "index.sqlite").value().name, name->name) << "one name while it is held";
    EXPECT_EQ(shown_database_path(name->name), fs::canonical(folder) / "index.sqlite");
  }
  {
    Result<SqliteConnection> db = lease_database_beneath(*held, "index.sqlite");
    ASSERT_TRUE(db) << db.error();
    ASSERT_TRUE(db->exec("PRAGMA journal_mode=WAL; CREATE TABLE notes (id TEXT); INSERT INTO notes VALUES ('a')"));
    EXPECT_TRUE(fs::exists(folder / "index.sqlite-wal"));
    EXPECT_TRUE(fs::exists(folder / "index.sqlite-shm"));
  }
  EXPECT_TRUE(fs::is_regular_file(folder / "index.sqlite"));

  // The agent's commands move the folder aside and leave a link to a folder
  // of the person's in its place: the folder held still reaches the app's own.
  const fs::path aside = env.root() / "ws" / "moved";
  const fs::path person = env.home() / "Private";
  fs::create_directories(person);
  fs::rename(folder, aside);
  fs::create_directory_symlink(person, folder);
  drop_pooled_database_connections(env.root() / "ws");
  Result<int64_t> before = count_notes(*held);
  ASSERT_TRUE(before) << before.error();
  EXPECT_EQ(*before, 1);
  {
    Result<SqliteConnection> db = lease_database_beneath(*held, "index.sqlite");
    ASSERT_TRUE(db) << db.error();
    ASSERT_TRUE(db->exec("INSERT INTO notes VALUES ('b')"));
  }
  EXPECT_EQ(count_notes(*held).value(), 2);
  EXPECT_TRUE(fs::is_empty(person)) << "nothing was made in the folder the link leads to";
  EXPECT_FALSE(HeldFolder::open_real(folder)) << "a fresh lookup refuses the link";
}

TEST(HeldDatabaseName, ALinkInPlaceOfTheFileIsRefusedAndWhatItLeadsToIsLeft) {
  testing::TempEnv env;
  const fs::path folder = env.root() / "ws" / "assets";
  const fs::path person = env.home() / "Private";
  fs::create_directories(folder);
  fs::create_directories(person);
  // A database of the person's own, and a file that is no database.
  {
    Result<SqliteConnection> theirs = open_database_file(person / "theirs.sqlite");
    ASSERT_TRUE(theirs) << theirs.error();
    ASSERT_TRUE(theirs->exec("CREATE TABLE mine (x); INSERT INTO mine VALUES (1)"));
  }
  const std::string theirs_bytes = testing::read_file(person / "theirs.sqlite");
  fs::create_symlink(person / "theirs.sqlite", folder / "commerce.sqlite");
  fs::create_symlink(person / "missing.sqlite", folder / "dangling.sqlite");
  Result<HeldFolder> held = HeldFolder::open_real(fs::canonical(folder));
  ASSERT_TRUE(held) << held.error();

  for (const char* file : {"commerce.sqlite", "dangling.sqlite"}) {
    SCOPED_TRACE(file);
    Result<SqliteConnection> db = lease_database_beneath(*held, file);
    if (db) {
      EXPECT_FALSE(db->exec("CREATE TABLE app (x)")) << "the app's table went through the link";
    }
    EXPECT_TRUE(fs::is_symlink(folder / file));
  }
  EXPECT_EQ(testing::read_file(person / "theirs.sqlite"), theirs_bytes);
  EXPECT_FALSE(fs::exists(person / "missing.sqlite"));
  EXPECT_FALSE(fs::exists(person / "theirs.sqlite-wal"));
  EXPECT_FALSE(fs::exists(person / "theirs.sqlite-journal"));
}

// A log copy asked for by a name after the last connection on it closed
// reaches nothing: the descriptor the name went through is closed, and its
// number may lead to another folder by then.
TEST(HeldDatabaseName, ALogCopyAskedAfterTheLastConnectionReachesNoOtherFolder) {
  testing::TempEnv env;
  const fs::path folder = env.root() / "ws" / ".zarvo" / "index";
  const fs::path person = env.home() / "Private";
  fs::create_directories(folder);
  fs::create_directories(person);
  std::string name;
  {
    Result<HeldFolder> held = HeldFolder::open_real(fs::canonical(folder));
    ASSERT_TRUE(held) << held.error();
    Result<SqliteConnection> db = open_database_beneath(*held, "catalog.sqlite");
    ASSERT_TRUE(db) << db.error();
    ASSERT_TRUE(db->exec("PRAGMA journal_mode=WAL; CREATE TABLE t (x)"));
    name = db->file_name();
  }
  ASSERT_TRUE(is_held_database_name(name)) << name;
  EXPECT_EQ(held_database_folder_of(name), nullptr) << "no connection holds the folder";

  // The person's own database, its log not yet copied in, comes to stand at
  // the number the name went through.
  const fs::path theirs = person / "catalog.sqlite";
  Result<SqliteConnection> their_db = open_database_file(theirs);
  ASSERT_TRUE(their_db) << their_db.error();
  ASSERT_TRUE(
      their_db->exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE mine (x); "
                     "INSERT INTO mine VALUES (1)"));
  const std::string before = testing::read_file(theirs);
  const std::string prefix = "/proc/self/fd/";
  const std::string number = name.substr(prefix.size(), name.find('/', prefix.size()) - prefix.size());
  OwnedFd person_folder(::open(person.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(person_folder.fd, 0);
  ASSERT_EQ(::dup3(person_folder.fd, std::stoi(number), O_CLOEXEC), std::stoi(number));
  OwnedFd at_number(std::stoi(number));

  request_log_checkpoint(name);
  ASSERT_TRUE(wait_for_log_checkpoints());
  EXPECT_EQ(testing::read_file(theirs), before) << "the person's database had its log copied in";
}

TEST(HeldDatabaseName, ANameThatIsNotOnePlainNameIsRefused) {
  testing::TempEnv env;
  fs::create_directories(env.root() / "ws");
  Result<HeldFolder> held = HeldFolder::open_real(fs::canonical(env.root() / "ws"));
  ASSERT_TRUE(held) << held.error();
  for (const char* file : {"", ".", "..", "a/b.sqlite", "../x.sqlite"}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(database_file_beneath(*held, file));
  }
  EXPECT_FALSE(database_file_beneath(HeldFolder{}, "x.sqlite"));
}

}  // namespace
}  // namespace zarvo
