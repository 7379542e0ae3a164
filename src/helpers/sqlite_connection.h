// The program's one way to SQLite: connections to database files, kept by
// the process (one pool per file, its connections opened once and used
// again, read-only ones beside them), each file's schema steps run once per
// process at its first open, statements (prepared once per connection and
// kept, or standalone), the process's writes to a file taken in turn,
// transactions begun IMMEDIATE, and SQLite's failures as error texts with
// their kinds. No other file includes SQLite's header.
//
// Writes in turn: per file, one connection of the process writes at a time.
// A connection takes the file's write turn when it begins to write ("BEGIN
// IMMEDIATE" or "EXCLUSIVE", or the first statement that changes the file)
// and gives it back once it is outside any transaction again; a connection
// that wants the turn while another thread holds it waits in line in the
// process (no busy error between the process's own threads), while SQLite's
// busy time-out stays for other processes on the file. A thread that holds
// the turn on one connection and writes the same file on another is refused
// at once ("database is locked", busy) instead of waiting for itself.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zarvo {

class SqliteStatement;
struct SqliteWriteTurn;

// How the connections on one file are opened and its schema made current.
struct SqliteFileSetup {
  bool read_only = false;  // open without write and without creating the file
  bool uri = false;        // the name may be a "file:" URI
  // Statements every new connection runs first (pragmas).
  std::string_view connection_sql;
  // A failure of those statements leaves the connection open (they only tune it).
  bool connection_sql_best_effort = false;
  // A commit that leaves many pages of the write-ahead log to copy into the
  // file leaves them to a task of its own (`request_log_checkpoint`),
  // instead of copying them on its own thread: a transaction of a gigabyte
  // is answered once it is in the log, not seconds later. Ignored read only.
  bool checkpoint_beside = false;
  // Run on the first connection this process opens on a file (and again when
  // the file at the path was replaced): the schema made current. A failure
  // fails that open, and the next open tries again.
  std::function<Status(class SqliteConnection&)> migrate;
};

// An open connection; closed when destroyed, or given back to the pool of its
// file when it came from `lease_database_file` or `lease_database_reader`.
// Used by one thread at a time.
class SqliteConnection {
 public:
  SqliteConnection() = default;
  SqliteConnection(SqliteConnection&& other) noexcept;
  SqliteConnection& operator=(SqliteConnection&& other) noexcept;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;
  ~SqliteConnection();

  bool is_open() const { return db_ != nullptr; }
  sqlite3* handle() const { return db_; }
  // Runs statements without parameters (several, separated by ";").
  Status exec(std::string_view sql);
  // A statement from this connection's cache, reset and with its bindings
  // cleared. One per text: a caller that steps it must be done with it
  // before the same text is asked for again.
  Result<SqliteStatement*> cached(std::string_view sql);
  // Rows the last finished statement changed.
  int64_t changes() const;
  // The row id of the last row this connection inserted.
  int64_t last_insert_rowid() const;
  // The file of its main database ("" in memory).
  std::string file_name() const;
  // True outside any transaction.
  bool in_autocommit() const;
  // True on a connection that refuses every write ("PRAGMA query_only").
  bool is_reader() const { return reader_; }
  // SQLite's message for the connection's last failure.
  std::string last_error_text() const;
  // Closes this connection when it is released instead of pooling it (one
  // that holds temporary tables or settings of its own, or met a damaged file).
  void keep_out_of_pool() { pool_file_.clear(); }

 private:
  friend class SqliteStatement;
  friend class BorrowedStatement;
  friend struct SqlitePoolAccess;
  void close();
  bool can_return_to_pool();
  sqlite3* db_ = nullptr;
  std::map<std::string, std::unique_ptr<SqliteStatement>, std::less<>> cache_;
  // Statements lent out by `borrow_statement` and given back, by text.
  std::map<std::string, std::vector<std::unique_ptr<SqliteStatement>>, std::less<>> lent_;
  // The statements of its own (standalone ones) still held, on a pooled one.
  std::shared_ptr<std::atomic<int>> standalone_;
  std::string pool_file_;  // set while leased from the pool of that file
  uint64_t device_ = 0, inode_ = 0;
  bool reader_ = false;
  // The write turn of its file (none for a reader or a database in memory).
  SqliteWriteTurn* turn_ = nullptr;
  // What keeps the held folder its file was named beneath open (its log and
  // shared memory are opened by that name later).
  std::shared_ptr<const void> folder_;
};

// Opens `path` (read-write and create unless the setup says read-only), no
// mutex, 5 s busy timeout, then runs the setup's connection statements; the
// setup's schema step runs when this process has not yet run it on the file
// now at `path`. The connection is not pooled.
Result<SqliteConnection> open_database_file(const std::filesystem::path& path, const SqliteFileSetup& setup = {});
// A connection on `path` from the process's pool of idle connections on it
// (its prepared statements kept), or a new one (as `open_database_file`)
// when none is idle; released, it goes back, outside any transaction and
// with its statements reset. An idle connection is used again only while
// the file at `path` is the one it opened (same device and inode): one on a
// file replaced or moved aside is closed without touching the files now at
// its path, and the schema step runs again on the new file.
Result<SqliteConnection> lease_database_file(const std::filesystem::path& path, const SqliteFileSetup& setup = {});
// A read-only connection on `path` ("PRAGMA query_only" after the setup's
// connection statements) from the process's idle readers on it, or a new
// one: it never takes the write turn, and with a write-ahead log it reads
// the last committed state beside a write in progress. A file this process
// has not opened or made current yet is first opened as by
// `lease_database_file`.
Result<SqliteConnection> lease_database_reader(const std::filesystem::path& path, const SqliteFileSetup& setup = {});
// The same three for the database file `file` (one plain name) beneath a
// held folder: the folder reached through its descriptor, the file, its log
// and its shared memory opened with no link followed (helpers/
// held_database_name.h). The workspace's databases are opened only so.
Result<SqliteConnection> open_database_beneath(const HeldFolder& folder, std::string_view file,
                                               const SqliteFileSetup& setup = {});
Result<SqliteConnection> lease_database_beneath(const HeldFolder& folder, std::string_view file,
                                                const SqliteFileSetup& setup = {});
Result<SqliteConnection> lease_database_reader_beneath(const HeldFolder& folder, std::string_view file,
                                                       const SqliteFileSetup& setup = {});
// How many connections wait in line for the write turn on `path` (a test hook).
int database_file_writers_waiting(const std::filesystem::path& path);

// The write turn as the layer's statements take and give it back.
namespace sqlite_turns {
// What a statement does to the turn: nothing (a read), take it before it
// runs (a change, or a BEGIN that locks at once), or look whether it can be
// given back after it ran (a COMMIT, ROLLBACK, RELEASE, or a change).
enum class TurnUse { None, Take, Check };
// Prepares as sqlite3_prepare_v3 does, with what the statement does to the
// turn (a change of the connection's own file takes it; one of a temporary
// table or an attached file does not).
int prepare(sqlite3* db, std::string_view sql, unsigned flags, sqlite3_stmt** stmt, const char** tail, TurnUse* use);
TurnUse turn_use(sqlite3_stmt* stmt, bool changes_main);
// Takes `turn` for `db`: at once when `db` holds it, waiting in line when
// another thread does, refused (busy) when another connection of this thread does.
Status take(SqliteWriteTurn* turn, sqlite3* db);
// Gives `turn` back when `db` holds it and is outside any transaction with
// no change still running.
void give_back_if_done(SqliteWriteTurn* turn, sqlite3* db);
}  // namespace sqlite_turns
// Closes the idle connections on the files at or below `folder` (a removed
// space, a workspace left).
void drop_pooled_database_connections(const std::filesystem::path& folder);
// How many connections this process opened on `path` (a test hook).
uint64_t database_file_open_count(const std::filesystem::path& path);

// The schema steps of a file kept in its `PRAGMA user_version`: a file at
// version v runs steps[v], steps[v+1], … each in its own IMMEDIATE
// transaction that also sets the version, so a step is never run twice and a
// kill between steps leaves the file at the last one done.
using SqliteSchemaStep = std::function<Status(SqliteConnection&)>;
Status run_schema_steps(SqliteConnection& db, std::span<const SqliteSchemaStep> steps);
Result<int64_t> read_user_version(SqliteConnection& db);

// "BEGIN IMMEDIATE" now (the file's write turn and its write lock taken at
// once: waiting in line behind the process's other writers, and out the busy
// time-out for other processes); "ROLLBACK" when destroyed without `commit`.
class SqliteTransaction {
 public:
  static Result<SqliteTransaction> begin(SqliteConnection& db);
  // "BEGIN" (deferred): its reads see one state of the file, and the
  // file's write turn and lock are taken at its first change (a reader's
  // snapshot, or a write that reads first).
  static Result<SqliteTransaction> begin_deferred(SqliteConnection& db);
  SqliteTransaction(SqliteTransaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;
  ~SqliteTransaction();
  Status commit();

 private:
  explicit SqliteTransaction(SqliteConnection* db) : db_(db) {}
  SqliteConnection* db_;
};

// "SAVEPOINT" now: what runs until `commit` ("RELEASE") is kept or, when
// destroyed without it, rolled back as one ("ROLLBACK TO", then "RELEASE").
// It nests inside a transaction or another savepoint; outside any, it
// begins a deferred transaction (its reads see one state of the file).
class SqliteSavepoint {
 public:
  static Result<SqliteSavepoint> begin(SqliteConnection& db);
  SqliteSavepoint(SqliteSavepoint&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  SqliteSavepoint(const SqliteSavepoint&) = delete;
  SqliteSavepoint& operator=(const SqliteSavepoint&) = delete;
  ~SqliteSavepoint();
  Status commit();

 private:
  explicit SqliteSavepoint(SqliteConnection* db) : db_(db) {}
  SqliteConnection* db_;
};

// A deferred transaction that outlives the scope that begins it (one held
// by a record moved between calls, which a `SqliteTransaction` pointing at
// its connection cannot follow): begun here, ended by `sqlite_commit`, or
// rolled back when the connection closes.
Status sqlite_begin_deferred(SqliteConnection& db);
// Commits the connection's open transaction.
Status sqlite_commit(SqliteConnection& db);

// "BEGIN" (deferred) now, "COMMIT" when destroyed: the reads between see
// one state of the file. A failed begin leaves the reads as they are, each
// on the file's state at its time.
class SqliteReadSnapshot {
 public:
  explicit SqliteReadSnapshot(SqliteConnection& db) : db_(db), open_(db.exec("BEGIN DEFERRED").ok()) {}
  SqliteReadSnapshot(const SqliteReadSnapshot&) = delete;
  SqliteReadSnapshot& operator=(const SqliteReadSnapshot&) = delete;
  ~SqliteReadSnapshot() {
    if (open_) (void)db_.exec("COMMIT");
  }

 private:
  SqliteConnection& db_;
  bool open_;
};

// Runs `body` inside one IMMEDIATE transaction, committed when it succeeds,
// rolled back otherwise (its error is the answer).
Status sqlite_in_transaction(SqliteConnection& db, const std::function<Status()>& body);
// Runs statements that take no values.
Status sqlite_exec(SqliteConnection& db, std::string_view sql);

// The kinds of SQLite failures callers tell apart.
enum class SqliteFailure { None, Busy, Damaged, Constraint, OutOfMemory, Other };
// The kind of the connection's last failure.
SqliteFailure last_sqlite_failure(const SqliteConnection& db);
// True when the last failure on `db` says the file is no database or is
// damaged ("file is not a database", "database disk image is malformed").
bool database_is_damaged(const SqliteConnection& db);
// The message of the last failed call on `db` (or of `code` without one).
std::string sqlite_error_message(sqlite3* db, int code);
// The error kind of a failed call's result code: busy when another
// connection holds the file (a later try may pass), else general.
ErrorKind sqlite_error_kind(int code);

// Calls `check` every `steps` steps of the connection's statements; a check
// that answers non-zero interrupts the statement ("interrupted").
void set_progress_check(SqliteConnection& db, int steps, int (*check)(void*), void* context);
// The connection's last close leaves the write-ahead log as it is, as a
// crash would (the log is not written into the file nor removed).
void keep_log_at_close(SqliteConnection& db);
// The log of the database file at `file` copied into it on a task of the
// blocking pool, then truncated when it grew past `kKeptLogBytes` and no
// reader still uses it; a request while the copy runs makes it run once
// more. What a commit on a `checkpoint_beside` connection asks for when it
// leaves the log `kLogPagesWorthACheckpoint` pages or more (SQLite's own
// threshold) of which `kLogPagesCopiedBeside` or more are not copied yet;
// fewer it copies itself, as SQLite does.
inline constexpr int kLogPagesWorthACheckpoint = 1000;
inline constexpr int kLogPagesCopiedBeside = 4096;
inline constexpr int64_t kKeptLogBytes = int64_t{16} << 20;
void request_log_checkpoint(const std::string& file);
// Returns once no copy requested so far is waiting or running, or after
// `limit`; false when one still runs then.
bool wait_for_log_checkpoints(std::chrono::milliseconds limit = std::chrono::hours(1));
// While held, requested copies wait (tests: what a commit leaves to them).
void hold_log_checkpoints(bool held);
// The memory SQLite holds now and at most since the start, when it counts it.
struct SqliteMemoryCount {
  int64_t held = 0;
  int64_t highest = 0;
};
Result<SqliteMemoryCount> sqlite_memory_count();
// SQLite's own version text.
std::string sqlite_library_version();

}  // namespace zarvo
