// Connections to SQLite files, the process's pool of them, the write turn
// of each file, schema steps run once per file, transactions and failure
// texts.
#include "helpers/sqlite_connection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "core/runtime.h"
#include "helpers/held_database_name.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

namespace {

constexpr int kBusyTimeoutMs = 5000;
// How long a connection waits in line for its file's write turn before it
// answers busy: a guard against a turn never given back, far beyond any
// write the program makes.
constexpr auto kTurnWaitLimit = std::chrono::seconds(60);

// SQLite keeps its count of the memory it holds under one lock that every
// allocation of every connection takes, so connections working at once on
// several threads (the lanes of one search) wait on each other for it.
// Nothing in this program reads the count; it is turned off before main
// runs, while one thread alone is running and SQLite has not started (it
// is refused once SQLite has started, and then the count stays on).
[[maybe_unused]] const bool sqlite_memory_count_off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
constexpr size_t kIdlePerFile = 4;
// Across all files (each idle connection holds its file, log and index open).
constexpr size_t kIdleInAll = 12;

struct FileIdentity {
  uint64_t device = 0, inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct IdleConnection {
  SqliteConnection connection;
  FileIdentity identity;
  uint64_t released = 0;  // the order of release, for the oldest to go first
};

struct ConnectionPool {
  std::mutex mutex;
  std::map<std::string, std::vector<IdleConnection>> idle;
  std::map<std::string, uint64_t> opens;
  // The file each path's schema step last ran on.
  std::map<std::string, FileIdentity> migrated;
  // Each path's turn to run its schema step: requests that open an older
  // file together wait for the first one's upgrade, and the first opens of
  // other files do not wait for it.
  std::map<std::string, std::shared_ptr<std::mutex>> migration_turns;
  size_t idle_count = 0;
  uint64_t releases = 0;
};

std::atomic<bool> pool_alive{false};

struct PoolHolder {
  PoolHolder() { pool_alive = true; }
  ~PoolHolder();
  ConnectionPool pool;
};

ConnectionPool& connection_pool() {
  static PoolHolder holder;
  return holder.pool;
}

std::optional<FileIdentity> file_identity(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

bool is_inside(const std::string& file, const std::string& prefix) {
  return file == prefix || (file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0 &&
                            (prefix.ends_with('/') || file[prefix.size()] == '/'));
}

// The files beneath held folders: SQLite's own way to files for all but the
// full name, which stays as given, so the folder is reached through its
// descriptor and never looked up by its path (SQLite's own resolves every
// link on the way first, then opens what it found by name).
sqlite3_vfs* held_folder_vfs() {
  static sqlite3_vfs* vfs = [] {
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    auto* beneath = new sqlite3_vfs(*base);
    beneath->zName = "zarvo-beneath";
    beneath->xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* out) -> int {
      const size_t length = std::strlen(name);
      if (length + 1 > static_cast<size_t>(size)) return SQLITE_CANTOPEN;
      std::memcpy(out, name, length + 1);
      return SQLITE_OK;
    };
    sqlite3_vfs_register(beneath, 0);
    return beneath;
  }();
  return vfs;
}

const char* vfs_for(const std::string& file) {
  return is_held_database_name(file) ? held_folder_vfs()->zName : nullptr;
}

}  // namespace

// One file's write turn: free, or held by one connection (on one thread).
struct SqliteWriteTurn {
  std::mutex mutex;
  std::condition_variable given_back;
  // Read without the lock only to compare with the asking connection's own
  // handle: only that connection's thread sets or clears its own value.
  std::atomic<sqlite3*> holder{nullptr};
  std::thread::id holder_thread;
  int waiting = 0;
};

namespace {

// The turns by file, kept for the whole run (connections and statements
// point at theirs, also while the program ends).
struct WriteTurns {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<SqliteWriteTurn>> by_file;
};

WriteTurns& write_turns() {
  static WriteTurns* turns = new WriteTurns;
  return *turns;
}

// The name one file's turn is kept under, however a caller spells its path;
// none for a database SQLite alone knows (in memory, a URI).
std::optional<std::string> turn_key(const std::filesystem::path& path) {
  const std::string& name = path.native();
  if (name.empty() || name == ":memory:" || name.starts_with("file:")) return std::nullopt;
  std::error_code ec;
  std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  return ec ? path.lexically_normal().string() : full.string();
}

SqliteWriteTurn* turn_of(const std::string& key) {
  WriteTurns& turns = write_turns();
  std::lock_guard lock(turns.mutex);
  std::unique_ptr<SqliteWriteTurn>& turn = turns.by_file[key];
  if (!turn) turn = std::make_unique<SqliteWriteTurn>();
  return turn.get();
}

void give_back_held(SqliteWriteTurn* turn, sqlite3* db) {
  if (!turn || !db || turn->holder.load() != db) return;
  {
    std::lock_guard lock(turn->mutex);
    turn->holder = nullptr;
    turn->holder_thread = {};
  }
  turn->given_back.notify_one();
}

bool starts_with_word(std::string_view text, std::string_view word) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  return text.size() - at == word.size() || !std::isalnum(static_cast<unsigned char>(text[at + word.size()]));
}

// Set while a statement is prepared on this thread when it changes the
// connection's own file ("main"): not a temporary table, not an attached
// file, not a pragma (those run, as ever, under SQLite's own locks alone).
thread_local bool prepared_change_of_main = false;

int note_changes_of_main(void*, int action, const char*, const char*, const char* database, const char*) {
  switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ALTER_TABLE:
    case SQLITE_REINDEX:
    case SQLITE_ANALYZE:
      if (database && std::string_view(database) == "main") prepared_change_of_main = true;
      break;
    default: break;
  }
  return SQLITE_OK;
}

}  // namespace

namespace sqlite_turns {

int prepare(sqlite3* db, std::string_view sql, unsigned flags, sqlite3_stmt** stmt, const char** tail, TurnUse* use) {
  prepared_change_of_main = false;
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, stmt, tail);
  *use = rc == SQLITE_OK ? turn_use(*stmt, prepared_change_of_main) : TurnUse::None;
  return rc;
}

TurnUse turn_use(sqlite3_stmt* stmt, bool changes_main) {
  if (!stmt) return TurnUse::None;
  const std::string_view sql = sqlite3_sql(stmt);
  if (changes_main) return TurnUse::Take;
  // Transaction statements count as reading; those that lock the file at
  // once take the turn, those that end a transaction give it back.
  if (starts_with_word(sql, "BEGIN")) {
    std::string_view rest = sql.substr(sql.find_first_of("Bb") + 5);
    return starts_with_word(rest, "IMMEDIATE") || starts_with_word(rest, "EXCLUSIVE") ? TurnUse::Take : TurnUse::None;
  }
  for (std::string_view end : {"COMMIT", "END", "ROLLBACK", "RELEASE"})
    if (starts_with_word(sql, end)) return TurnUse::Check;
  return TurnUse::None;
}

Status take(SqliteWriteTurn* turn, sqlite3* db) {
  if (!turn || turn->holder.load() == db) return {};
  std::unique_lock lock(turn->mutex);
  if (turn->holder && turn->holder_thread == std::this_thread::get_id())
    return Error{"database is locked", ErrorKind::Busy};
  ++turn->waiting;
  const bool free = turn->given_back.wait_for(lock, kTurnWaitLimit, [&] { return turn->holder.load() == nullptr; });
  --turn->waiting;
  if (!free) return Error{"database is locked", ErrorKind::Busy};
  turn->holder = db;
  turn->holder_thread = std::this_thread::get_id();
  return {};
}

void give_back_if_done(SqliteWriteTurn* turn, sqlite3* db) {
  if (!turn || turn->holder.load() != db || sqlite3_get_autocommit(db) == 0) return;
  // A change still running outside a transaction (one that returns rows).
  if (sqlite3_txn_state(db, "main") == SQLITE_TXN_WRITE) return;
  give_back_held(turn, db);
}

}  // namespace sqlite_turns

// Reaches the connection's members for the pool.
struct SqlitePoolAccess {
  static void hold_folder(SqliteConnection& db, std::shared_ptr<const void> folder) {
    if (folder) db.folder_ = std::move(folder);
  }
  // Closes a connection whose file may no longer stand at its path: without
  // the checkpoint and the removal of "-wal" and "-shm" by name that a last
  // close does, which would reach the files of whatever stands there now.
  static void close_detached(SqliteConnection& db) {
    if (!db.db_) return;
    db.pool_file_.clear();
    sqlite3_db_config(db.db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    db.close();
  }
  static void close_plainly(SqliteConnection& db) {
    db.pool_file_.clear();
    db.close();
  }
  static void set_handle(SqliteConnection& db, sqlite3* handle) { db.db_ = handle; }
  static void set_turn(SqliteConnection& db, SqliteWriteTurn* turn) { db.turn_ = turn; }
  static void mark_reader(SqliteConnection& db) {
    db.reader_ = true;
    db.turn_ = nullptr;
  }
  static bool is_reader(const SqliteConnection& db) { return db.reader_; }
  static void mark_pooled(SqliteConnection& db, const std::string& file, FileIdentity identity) {
    if (!db.standalone_) db.standalone_ = std::make_shared<std::atomic<int>>(0);
    db.pool_file_ = file;
    db.device_ = identity.device;
    db.inode_ = identity.inode;
  }
  static FileIdentity identity_of(const SqliteConnection& db) { return FileIdentity{db.device_, db.inode_}; }
  static const std::string& pool_file(const SqliteConnection& db) { return db.pool_file_; }
};

PoolHolder::~PoolHolder() {
  pool_alive = false;
  std::lock_guard lock(pool.mutex);
  for (auto& [file, connections] : pool.idle)
    for (IdleConnection& idle : connections) SqlitePoolAccess::close_plainly(idle.connection);
  pool.idle.clear();
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : db_(other.db_),
      cache_(std::move(other.cache_)),
      lent_(std::move(other.lent_)),
      standalone_(std::move(other.standalone_)),
      pool_file_(std::move(other.pool_file_)),
      device_(other.device_),
      inode_(other.inode_),
      reader_(other.reader_),
      turn_(other.turn_),
      folder_(std::move(other.folder_)) {
  other.db_ = nullptr;
  other.cache_.clear();
  other.lent_.clear();
  other.pool_file_.clear();
}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = other.db_;
    cache_ = std::move(other.cache_);
    lent_ = std::move(other.lent_);
    standalone_ = std::move(other.standalone_);
    pool_file_ = std::move(other.pool_file_);
    device_ = other.device_;
    inode_ = other.inode_;
    reader_ = other.reader_;
    turn_ = other.turn_;
    folder_ = std::move(other.folder_);
    other.db_ = nullptr;
    other.cache_.clear();
    other.lent_.clear();
    other.pool_file_.clear();
  }
  return *this;
}

SqliteConnection::~SqliteConnection() { close(); }

// Only a connection left as a new one would be goes back: outside any
// transaction, no statement stepping, none of its own statements still held
// (it would be finalized later, perhaps while another thread uses the
// connection), no database attached.
bool SqliteConnection::can_return_to_pool() {
  if (pool_file_.empty() || !pool_alive) return false;
  for (auto& [sql, statement] : cache_) statement->reset();
  if (sqlite3_get_autocommit(db_) == 0) return false;
  if (sqlite3_db_name(db_, 2) != nullptr) return false;
  if (standalone_ && *standalone_ != 0) return false;
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(db_, nullptr); stmt; stmt = sqlite3_next_stmt(db_, stmt))
    if (sqlite3_stmt_busy(stmt)) return false;
  return true;
}

void SqliteConnection::close() {
  // A connection closed inside a write gives its turn back (SQLite rolls
  // the write back as it closes).
  give_back_held(turn_, db_);
  std::optional<IdleConnection> evicted;
  if (db_ && can_return_to_pool()) {
    ConnectionPool& pool = connection_pool();
    std::lock_guard lock(pool.mutex);
    std::vector<IdleConnection>& idle = pool.idle[pool_file_];
    size_t same_kind = 0;
    for (const IdleConnection& kept : idle) same_kind += kept.connection.reader_ == reader_ ? 1 : 0;
    if (same_kind < kIdlePerFile) {
      if (pool.idle_count >= kIdleInAll) {
        std::vector<IdleConnection>* oldest = nullptr;
        for (auto& [file, connections] : pool.idle)
          if (!connections.empty() && (!oldest || connections.front().released < oldest->front().released))
            oldest = &connections;
        evicted.emplace(std::move(oldest->front()));
        oldest->erase(oldest->begin());
        --pool.idle_count;
      }
      FileIdentity identity{device_, inode_};
      idle.push_back(IdleConnection{std::move(*this), identity, ++pool.releases});
      // Kept idle, it belongs to no lease: moved or dropped, it closes.
      idle.back().connection.pool_file_.clear();
      ++pool.idle_count;
    }
  }
  if (evicted) SqlitePoolAccess::close_detached(evicted->connection);
  pool_file_.clear();
  cache_.clear();
  lent_.clear();
  standalone_.reset();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  reader_ = false;
  turn_ = nullptr;
  folder_.reset();
}

Status SqliteConnection::exec(std::string_view sql) {
  if (!db_) return Error{"database is not open"};
  // Each statement in order (as sqlite3_exec runs them), those that write
  // in the file's turn.
  const char* next = sql.data();
  const char* const end = sql.data() + sql.size();
  while (next < end) {
    sqlite3_stmt* stmt = nullptr;
    sqlite_turns::TurnUse use = sqlite_turns::TurnUse::None;
    int rc = sqlite_turns::prepare(db_, std::string_view(next, static_cast<size_t>(end - next)), 0, &stmt, &next, &use);
    if (rc != SQLITE_OK) {
      std::string error = sqlite_error_message(db_, rc);
      if (stmt) sqlite3_finalize(stmt);
      return Error{error, sqlite_error_kind(rc)};
    }
    if (!stmt) continue;  // blank or a comment
    if (!turn_) use = sqlite_turns::TurnUse::None;
    if (use == sqlite_turns::TurnUse::Take) {
      Status taken = sqlite_turns::take(turn_, db_);
      if (!taken.ok()) {
        sqlite3_finalize(stmt);
        return taken;
      }
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    std::string error = rc == SQLITE_DONE ? std::string() : sqlite_error_message(db_, rc);
    sqlite3_finalize(stmt);
    if (use != sqlite_turns::TurnUse::None) sqlite_turns::give_back_if_done(turn_, db_);
    if (rc != SQLITE_DONE) return Error{error, sqlite_error_kind(rc)};
  }
  return {};
}

Result<SqliteStatement*> SqliteConnection::cached(std::string_view sql) {
  auto found = cache_.find(sql);
  if (found == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    sqlite_turns::TurnUse use = sqlite_turns::TurnUse::None;
    int rc = sqlite_turns::prepare(db_, sql, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr, &use);
    if (rc != SQLITE_OK) return Error{sqlite_error_message(db_, rc), sqlite_error_kind(rc)};
    found =
        cache_.emplace(std::string(sql), std::unique_ptr<SqliteStatement>(new SqliteStatement(db_, stmt, turn_, use)))
            .first;
  }
  found->second->clear();
  return found->second.get();
}

int64_t SqliteConnection::changes() const { return db_ ? static_cast<int64_t>(sqlite3_changes64(db_)) : 0; }

int64_t SqliteConnection::last_insert_rowid() const {
  return db_ ? static_cast<int64_t>(sqlite3_last_insert_rowid(db_)) : 0;
}

std::string SqliteConnection::file_name() const {
  const char* name = db_ ? sqlite3_db_filename(db_, "main") : nullptr;
  return name ? name : "";
}

bool SqliteConnection::in_autocommit() const { return db_ && sqlite3_get_autocommit(db_) != 0; }

std::string SqliteConnection::last_error_text() const { return db_ ? sqlite3_errmsg(db_) : "database is not open"; }

namespace {

// The files whose log copy is asked for: running (one task per file) and,
// of those, asked for again meanwhile.
struct LogCheckpoints {
  std::mutex mutex;
  std::condition_variable idle;
  std::set<std::string> running, again;
  // Per file: the log's length in pages that the last copy beside took in
  // whole.
  std::map<std::string, int> copied_to;
  bool held = false;
};

LogCheckpoints& log_checkpoints() {
  static LogCheckpoints* checkpoints = new LogCheckpoints();  // used by tasks to the end
  return *checkpoints;
}

// Tries to truncate the log this many times, this far apart, while a
// writer or a reader is on it (neither waits for the truncation meanwhile).
constexpr int kTruncationTries = 20;
constexpr std::chrono::milliseconds kTruncationPause{50};

// Copies the log into the file without waiting for readers or the writer
// (what a reader still needs stays in the log), then, when all of it went
// in and the log is large, truncates it once nobody uses it.
// Answers the log's length in pages when all of it went in, else -1.
int checkpoint_log_of(const std::string& file) {
  int whole = -1;
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, vfs_for(file)) == SQLITE_OK) {
    // A first read opens the file's log (until then the connection knows
    // no log to copy); it waits out a writer's moment on the log's index.
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    (void)sqlite3_exec(handle, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(handle, 0);
    int in_log = 0, copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_PASSIVE, &in_log, &copied);
    struct stat log_file {};
    if (rc == SQLITE_OK && in_log >= 0 && copied == in_log) whole = in_log;
    if (whole >= 0 && ::stat((file + "-wal").c_str(), &log_file) == 0 && log_file.st_size > kKeptLogBytes)
      for (int tried = 0; tried < kTruncationTries; ++tried) {
        if ((sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) & 0xff) !=
            SQLITE_BUSY)
          break;
        std::this_thread::sleep_for(kTruncationPause);
      }
  }
  sqlite3_close_v2(handle);
  return whole;
}

void run_log_checkpoints(const std::string& file) {
  LogCheckpoints& checkpoints = log_checkpoints();
  std::unique_lock lock(checkpoints.mutex);
  while (true) {
    checkpoints.idle.wait(lock, [&] { return !checkpoints.held; });
    checkpoints.again.erase(file);
    lock.unlock();
    const int whole = checkpoint_log_of(file);
    lock.lock();
    if (whole >= 0) checkpoints.copied_to[file] = whole;
    if (!checkpoints.again.contains(file)) break;
  }
  checkpoints.running.erase(file);
  checkpoints.idle.notify_all();
}

// After each commit of a `checkpoint_beside` connection, on its thread. A
// log with few pages left to copy (the usual: SQLite's own threshold just
// reached, or the last pages after a copy beside) is copied here, as SQLite
// would: the next writer then starts the log over. More than
// `kLogPagesCopiedBeside` left (a large transaction's) go to a task; while
// it runs, a commit only asks it to look once more.
int log_committed(void*, sqlite3* handle, const char* name, int pages) {
  if (pages < kLogPagesWorthACheckpoint) return SQLITE_OK;
  const char* file = sqlite3_db_filename(handle, name);
  if (!file || !*file) return SQLITE_OK;
  bool here = false;
  {
    LogCheckpoints& checkpoints = log_checkpoints();
    std::lock_guard lock(checkpoints.mutex);
    if (checkpoints.running.contains(file)) {
      checkpoints.again.insert(file);
      return SQLITE_OK;
    }
    int& copied = checkpoints.copied_to[file];
    if (pages < copied) copied = 0;  // the log started over
    here = pages - copied < kLogPagesCopiedBeside;
  }
  if (here) (void)sqlite3_wal_checkpoint_v2(handle, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  else request_log_checkpoint(file);
  return SQLITE_OK;
}

void count_open(const std::string& file) {
  ConnectionPool& pool = connection_pool();
  std::lock_guard lock(pool.mutex);
  ++pool.opens[file];
}

Result<SqliteConnection> open_connection(const std::filesystem::path& path, const SqliteFileSetup& setup,
                                         bool create = true) {
  sqlite3* handle = nullptr;
  int flags = (setup.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0)) |
              SQLITE_OPEN_NOMUTEX | (setup.uri ? SQLITE_OPEN_URI : 0);
  int rc = sqlite3_open_v2(path.c_str(), &handle, flags, vfs_for(path.string()));
  count_open(shown_database_path(path).string());
  SqliteConnection db;
  SqlitePoolAccess::set_handle(db, handle);
  if (rc != SQLITE_OK) {
    std::string message = sqlite_error_message(handle, rc);
    return Error{message};
  }
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  if (!setup.connection_sql.empty()) {
    Status tuned = db.exec(setup.connection_sql);
    if (!tuned.ok() && !setup.connection_sql_best_effort) return std::move(tuned).take_error();
  }
  // In place of SQLite's own copy after a commit that grew the log.
  if (setup.checkpoint_beside && !setup.read_only) sqlite3_wal_hook(handle, log_committed, nullptr);
  // The connection's own settings above are made outside the turn, as a
  // connection opened while this thread writes on another one needs them.
  if (!setup.read_only)
    if (std::optional<std::string> key = turn_key(path)) {
      SqlitePoolAccess::set_turn(db, turn_of(*key));
      sqlite3_set_authorizer(handle, note_changes_of_main, nullptr);
    }
  return db;
}

// The setup's schema step, when this process has not run it on the file now
// at `path`.
bool migrated_already(const std::string& file) {
  std::optional<FileIdentity> identity = file_identity(file);
  ConnectionPool& pool = connection_pool();
  std::lock_guard lock(pool.mutex);
  auto found = pool.migrated.find(file);
  return identity && found != pool.migrated.end() && found->second == *identity;
}

Status migrate_if_needed(SqliteConnection& db, const std::string& file, const SqliteFileSetup& setup) {
  if (!setup.migrate || migrated_already(file)) return {};
  // The turn is taken only for a step to run: a caller that holds a lock of
  // its own (a write's turn) and opens a current file never waits for it.
  std::shared_ptr<std::mutex> file_turn;
  {
    ConnectionPool& pool = connection_pool();
    std::lock_guard lock(pool.mutex);
    auto& held = pool.migration_turns[file];
    if (!held) held = std::make_shared<std::mutex>();
    file_turn = held;
  }
  std::lock_guard turn(*file_turn);
  if (migrated_already(file)) return {};
  ZARVO_TRY_STATUS(setup.migrate(db));
  std::optional<FileIdentity> identity = file_identity(file);
  if (identity) {
    ConnectionPool& pool = connection_pool();
    std::lock_guard lock(pool.mutex);
    pool.migrated[file] = *identity;
  }
  return {};
}

// A file that is gone (or was replaced) is a new one to the schema step,
// even when the system gives the new file the old one's inode.
void forget_migration(const std::string& file) {
  ConnectionPool& pool = connection_pool();
  std::lock_guard lock(pool.mutex);
  pool.migrated.erase(file);
}

}  // namespace

Result<SqliteConnection> open_database_file(const std::filesystem::path& path, const SqliteFileSetup& setup) {
  if (!file_identity(path.string())) forget_migration(path.string());
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_connection(path, setup));
  ZARVO_TRY_STATUS(migrate_if_needed(db, path.string(), setup));
  return db;
}

namespace {

// A connection from the pool of `path` (a reader or one that may write), or
// a new one.
Result<SqliteConnection> lease(const std::filesystem::path& path, const SqliteFileSetup& setup, bool reader) {
  const std::string file = path.string();
  std::optional<FileIdentity> identity = file_identity(file);
  std::vector<IdleConnection> stale;
  std::optional<IdleConnection> taken;
  {
    ConnectionPool& pool = connection_pool();
    std::lock_guard lock(pool.mutex);
    auto found = pool.idle.find(file);
    if (found != pool.idle.end()) {
      std::vector<IdleConnection>& idle = found->second;
      for (size_t i = idle.size(); i-- > 0 && !taken;) {
        const bool current = identity && idle[i].identity == *identity;
        if (current && SqlitePoolAccess::is_reader(idle[i].connection) != reader) continue;
        IdleConnection candidate = std::move(idle[i]);
        idle.erase(idle.begin() + static_cast<std::ptrdiff_t>(i));
        --pool.idle_count;
        if (current) taken.emplace(std::move(candidate));
        else stale.push_back(std::move(candidate));
      }
    }
  }
  for (IdleConnection& idle : stale) SqlitePoolAccess::close_detached(idle.connection);
  if (!stale.empty() && !taken) forget_migration(file);
  if (taken) {
    SqliteConnection db = std::move(taken->connection);
    SqlitePoolAccess::mark_pooled(db, file, taken->identity);
    return db;
  }
  SqliteConnection db;
  if (reader) {
    SqliteFileSetup reading = setup;
    reading.migrate = nullptr;
    ZARVO_TRY_ASSIGN(db, open_connection(path, reading, /*create=*/false));
    SqlitePoolAccess::mark_reader(db);
    ZARVO_TRY_STATUS(db.exec("PRAGMA query_only = 1"));
  } else {
    ZARVO_TRY_ASSIGN(db, open_database_file(path, setup));
  }
  identity = file_identity(file);
  if (!identity) return db;  // not pooled: nothing to compare with later
  SqlitePoolAccess::mark_pooled(db, file, *identity);
  return db;
}

}  // namespace

Result<SqliteConnection> lease_database_file(const std::filesystem::path& path, const SqliteFileSetup& setup) {
  return lease(path, setup, /*reader=*/false);
}

Result<SqliteConnection> lease_database_reader(const std::filesystem::path& path, const SqliteFileSetup& setup) {
  // A reader can neither create the file nor run its schema step.
  if (!file_identity(path.string()) || (setup.migrate && !migrated_already(path.string()))) {
    ZARVO_TRY_ASSIGN(SqliteConnection writer, lease(path, setup, /*reader=*/false));
  }
  return lease(path, setup, /*reader=*/true);
}

namespace {

using DatabaseOpener = Result<SqliteConnection> (*)(const std::filesystem::path&, const SqliteFileSetup&);

// `open` on the name of `file` beneath the held folder, the connection
// keeping that name's descriptor; a failure where a link stands there tells
// the person so (SQLite refused to follow it).
Result<SqliteConnection> open_beneath(const HeldFolder& folder, std::string_view file, const SqliteFileSetup& setup,
                                      DatabaseOpener open) {
  ZARVO_TRY_ASSIGN(HeldDatabaseName held, database_file_beneath(folder, file));
  Result<SqliteConnection> opened = open(held.name, setup);
  if (!opened.ok()) {
    const std::optional<struct stat> entry = folder.entry(file);
    if (entry && S_ISLNK(entry->st_mode)) return link_in_place_refusal(folder.shown(file));
    return opened;
  }
  SqliteConnection db = std::move(opened).value();
  SqlitePoolAccess::hold_folder(db, std::move(held.folder));
  return db;
}

}  // namespace

Result<SqliteConnection> open_database_beneath(const HeldFolder& folder, std::string_view file,
                                               const SqliteFileSetup& setup) {
  return open_beneath(folder, file, setup, open_database_file);
}

Result<SqliteConnection> lease_database_beneath(const HeldFolder& folder, std::string_view file,
                                                const SqliteFileSetup& setup) {
  return open_beneath(folder, file, setup, lease_database_file);
}

Result<SqliteConnection> lease_database_reader_beneath(const HeldFolder& folder, std::string_view file,
                                                       const SqliteFileSetup& setup) {
  return open_beneath(folder, file, setup, lease_database_reader);
}

int database_file_writers_waiting(const std::filesystem::path& path) {
  std::optional<std::string> key = turn_key(path);
  if (!key) return 0;
  SqliteWriteTurn* turn = turn_of(*key);
  std::lock_guard lock(turn->mutex);
  return turn->waiting;
}

void drop_pooled_database_connections(const std::filesystem::path& folder) {
  std::vector<std::string> prefixes = held_database_prefixes_inside(folder);
  prefixes.push_back(folder.string());
  const auto is_inside_folder = [&prefixes](const std::string& file) {
    for (const std::string& prefix : prefixes)
      if (is_inside(file, prefix)) return true;
    return false;
  };
  std::vector<IdleConnection> dropped;
  {
    ConnectionPool& pool = connection_pool();
    std::lock_guard lock(pool.mutex);
    for (auto it = pool.idle.begin(); it != pool.idle.end();) {
      if (!is_inside_folder(it->first)) {
        ++it;
        continue;
      }
      for (IdleConnection& idle : it->second) dropped.push_back(std::move(idle));
      pool.idle_count -= it->second.size();
      it = pool.idle.erase(it);
    }
    for (auto it = pool.migrated.begin(); it != pool.migrated.end();)
      it = is_inside_folder(it->first) ? pool.migrated.erase(it) : std::next(it);
  }
  for (IdleConnection& idle : dropped) SqlitePoolAccess::close_detached(idle.connection);
}

uint64_t database_file_open_count(const std::filesystem::path& path) {
  ConnectionPool& pool = connection_pool();
  std::lock_guard lock(pool.mutex);
  auto found = pool.opens.find(path.string());
  return found == pool.opens.end() ? 0 : found->second;
}

Result<int64_t> read_user_version(SqliteConnection& db) {
  SqliteStatement query(db, "PRAGMA user_version");
  ZARVO_TRY_ASSIGN(bool row, query.step());
  if (!row) return int64_t{0};
  return query.integer(0);
}

Status run_schema_steps(SqliteConnection& db, std::span<const SqliteSchemaStep> steps) {
  ZARVO_TRY_ASSIGN(int64_t version, read_user_version(db));
  while (version >= 0 && static_cast<size_t>(version) < steps.size()) {
    ZARVO_TRY_ASSIGN(SqliteTransaction transaction, SqliteTransaction::begin(db));
    // Another process may have run the step while this one waited for the lock.
    ZARVO_TRY_ASSIGN(int64_t now, read_user_version(db));
    if (now != version) {
      version = now;
      continue;
    }
    ZARVO_TRY_STATUS(steps[static_cast<size_t>(version)](db));
    ZARVO_TRY_STATUS(db.exec("PRAGMA user_version = " + std::to_string(version + 1)));
    ZARVO_TRY_STATUS(transaction.commit());
    ++version;
  }
  return {};
}

Result<SqliteTransaction> SqliteTransaction::begin(SqliteConnection& db) {
  // The write lock is taken at once (waiting out the busy time-out): a
  // transaction that reads before it writes could otherwise find the file
  // changed by another writer and fail at its first write, with no wait.
  ZARVO_TRY_STATUS(db.exec("BEGIN IMMEDIATE"));
  return SqliteTransaction(&db);
}

Result<SqliteTransaction> SqliteTransaction::begin_deferred(SqliteConnection& db) {
  ZARVO_TRY_STATUS(db.exec("BEGIN DEFERRED"));
  return SqliteTransaction(&db);
}

SqliteTransaction::~SqliteTransaction() {
  if (db_) (void)db_->exec("ROLLBACK");
}

Status SqliteTransaction::commit() {
  SqliteConnection* db = db_;
  ZARVO_TRY_STATUS(db->exec("COMMIT"));
  db_ = nullptr;
  return {};
}

Result<SqliteSavepoint> SqliteSavepoint::begin(SqliteConnection& db) {
  ZARVO_TRY_STATUS(db.exec("SAVEPOINT zarvo_save"));
  return SqliteSavepoint(&db);
}

SqliteSavepoint::~SqliteSavepoint() {
  if (db_) (void)db_->exec("ROLLBACK TO zarvo_save; RELEASE zarvo_save");
}

Status SqliteSavepoint::commit() {
  SqliteConnection* db = db_;
  db_ = nullptr;
  return db->exec("RELEASE zarvo_save");
}

Status sqlite_begin_deferred(SqliteConnection& db) { return db.exec("BEGIN DEFERRED"); }

Status sqlite_commit(SqliteConnection& db) { return db.exec("COMMIT"); }

Status sqlite_in_transaction(SqliteConnection& db, const std::function<Status()>& body) {
  // A commit that fails (busy past the time-out) rolls back as well, so the
  // connection leaves the transaction and the file's turn.
  ZARVO_TRY_ASSIGN(SqliteTransaction transaction, SqliteTransaction::begin(db));
  ZARVO_TRY_STATUS(body());
  return transaction.commit();
}

Status sqlite_exec(SqliteConnection& db, std::string_view sql) { return db.exec(sql); }

SqliteFailure last_sqlite_failure(const SqliteConnection& db) {
  if (!db.handle()) return SqliteFailure::None;
  switch (sqlite3_errcode(db.handle()) & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return SqliteFailure::None;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return SqliteFailure::Busy;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return SqliteFailure::Damaged;
    case SQLITE_CONSTRAINT: return SqliteFailure::Constraint;
    case SQLITE_NOMEM: return SqliteFailure::OutOfMemory;
    default: return SqliteFailure::Other;
  }
}

bool database_is_damaged(const SqliteConnection& db) { return last_sqlite_failure(db) == SqliteFailure::Damaged; }

std::string sqlite_error_message(sqlite3* db, int code) {
  if (db && sqlite3_errcode(db) != SQLITE_OK) return sqlite3_errmsg(db);
  return sqlite3_errstr(code);
}

ErrorKind sqlite_error_kind(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? ErrorKind::Busy : ErrorKind::General;
}

void request_log_checkpoint(const std::string& file) {
  // A file beneath a held folder is reached by that folder's descriptor: the
  // copy keeps it open, and none is asked once no connection holds it (the
  // last one's close copied the log).
  std::shared_ptr<const void> folder;
  if (is_held_database_name(file) && !(folder = held_database_folder_of(file))) return;
  LogCheckpoints& checkpoints = log_checkpoints();
  {
    std::lock_guard lock(checkpoints.mutex);
    if (!checkpoints.running.insert(file).second) {
      checkpoints.again.insert(file);
      return;
    }
  }
  spawn_blocking([file, folder] { run_log_checkpoints(file); });  // the folder kept open meanwhile
}

bool wait_for_log_checkpoints(std::chrono::milliseconds limit) {
  LogCheckpoints& checkpoints = log_checkpoints();
  std::unique_lock lock(checkpoints.mutex);
  return checkpoints.idle.wait_for(lock, limit, [&] { return checkpoints.running.empty(); });
}

void hold_log_checkpoints(bool held) {
  LogCheckpoints& checkpoints = log_checkpoints();
  std::lock_guard lock(checkpoints.mutex);
  checkpoints.held = held;
  checkpoints.idle.notify_all();
}

void set_progress_check(SqliteConnection& db, int steps, int (*check)(void*), void* context) {
  if (db.handle()) sqlite3_progress_handler(db.handle(), steps, check, context);
}

void keep_log_at_close(SqliteConnection& db) {
  if (db.handle()) sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

Result<SqliteMemoryCount> sqlite_memory_count() {
  sqlite3_int64 held = -1, highest = -1;
  int rc = sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &held, &highest, 0);
  if (rc != SQLITE_OK) return Error{sqlite3_errstr(rc)};
  return SqliteMemoryCount{static_cast<int64_t>(held), static_cast<int64_t>(highest)};
}

std::string sqlite_library_version() { return sqlite3_libversion(); }

}  // namespace zarvo
