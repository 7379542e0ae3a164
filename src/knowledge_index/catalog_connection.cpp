// The knowledge index's SQLite connection and statement tools.
#include "knowledge_index/catalog_connection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "helpers/error_text.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr int kBusyTimeoutMs = 5000;

// SQLite keeps its count of the memory it holds under one lock that every
// allocation of every connection takes, so connections working at once on
// several threads (the lanes of one search) wait on each other for it.
// Nothing in this program reads the count; it is turned off before main
// runs, while one thread alone is running and SQLite has not started (it
// is refused once SQLite has started, and then the count stays on).
[[maybe_unused]] const bool sqlite_memory_count_off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
constexpr size_t kIdlePerFile = 4;
// Across all files (each idle connection holds its file, log and index open).
constexpr size_t kIdleInAll = 16;

struct IdleConnection {
  sqlite3* db = nullptr;
  std::map<std::string, std::unique_ptr<CatalogStatement>, std::less<>> cache;
  std::shared_ptr<std::atomic<int>> standalone;
  uint64_t device = 0, inode = 0;
  uint64_t released = 0;  // the order of release, for the oldest to go first
};

// Closes a connection whose file may no longer stand at its path: without
// the checkpoint and the removal of "-wal" and "-shm" by name that a last
// close does, which would reach the files of whatever stands there now.
void close_detached(IdleConnection& idle) {
  idle.cache.clear();
  sqlite3_db_config(idle.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close_v2(idle.db);
  idle.db = nullptr;
}

void close_plainly(IdleConnection& idle) {
  idle.cache.clear();
  sqlite3_close_v2(idle.db);
  idle.db = nullptr;
}

struct ConnectionPool {
  std::mutex mutex;
  std::map<std::string, std::vector<IdleConnection>> idle;
  std::map<std::string, uint64_t> opens;
  size_t idle_count = 0;
  uint64_t releases = 0;
};

std::atomic<bool> pool_alive{false};

struct PoolHolder {
  PoolHolder() { pool_alive = true; }
  ~PoolHolder() {
    pool_alive = false;
    std::lock_guard lock(pool.mutex);
    for (auto& [file, connections] : pool.idle)
      for (IdleConnection& idle : connections) close_plainly(idle);
    pool.idle.clear();
  }
  ConnectionPool pool;
};

ConnectionPool& connection_pool() {
  static PoolHolder holder;
  return holder.pool;
}

bool file_identity(const std::string& file, uint64_t& device, uint64_t& inode) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return false;
  device = static_cast<uint64_t>(info.st_dev);
  inode = static_cast<uint64_t>(info.st_ino);
  return true;
}

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

}  // namespace

CatalogConnection::CatalogConnection(CatalogConnection&& other) noexcept
    : db_(other.db_),
      cache_(std::move(other.cache_)),
      standalone_(std::move(other.standalone_)),
      pool_file_(std::move(other.pool_file_)),
      device_(other.device_),
      inode_(other.inode_) {
  other.db_ = nullptr;
  other.cache_.clear();
  other.pool_file_.clear();
}

CatalogConnection& CatalogConnection::operator=(CatalogConnection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = other.db_;
    cache_ = std::move(other.cache_);
    standalone_ = std::move(other.standalone_);
    pool_file_ = std::move(other.pool_file_);
    device_ = other.device_;
    inode_ = other.inode_;
    other.db_ = nullptr;
    other.cache_.clear();
    other.pool_file_.clear();
  }
  return *this;
}

CatalogConnection::~CatalogConnection() { close(); }

// Only a connection left as a new one would be goes back: outside any
// transaction, no statement stepping, none of its own statements still held
// (it would be finalized later, perhaps while another thread uses the
// connection), no database attached.
bool CatalogConnection::can_return_to_pool() {
  if (pool_file_.empty() || !pool_alive) return false;
  for (auto& [sql, statement] : cache_) statement->reset();
  if (sqlite3_get_autocommit(db_) == 0) return false;
  if (sqlite3_db_name(db_, 2) != nullptr) return false;
  if (standalone_ && *standalone_ != 0) return false;
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(db_, nullptr); stmt; stmt = sqlite3_next_stmt(db_, stmt))
    if (sqlite3_stmt_busy(stmt)) return false;
  return true;
}

void CatalogConnection::close() {
  std::optional<IdleConnection> evicted;
  if (db_ && can_return_to_pool()) {
    ConnectionPool& pool = connection_pool();
    std::lock_guard lock(pool.mutex);
    std::vector<IdleConnection>& idle = pool.idle[pool_file_];
    if (idle.size() < kIdlePerFile) {
      if (pool.idle_count >= kIdleInAll) {
        std::vector<IdleConnection>* oldest = nullptr;
        for (auto& [file, connections] : pool.idle)
          if (!connections.empty() && (!oldest || connections.front().released < oldest->front().released))
            oldest = &connections;
        evicted.emplace(std::move(oldest->front()));
        oldest->erase(oldest->begin());
        --pool.idle_count;
      }
      idle.push_back(IdleConnection{db_, std::move(cache_), std::move(standalone_), device_, inode_, ++pool.releases});
      ++pool.idle_count;
      db_ = nullptr;
    }
  }
  if (evicted) close_detached(*evicted);
  pool_file_.clear();
  cache_.clear();
  standalone_.reset();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Status CatalogConnection::exec(const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  std::string text = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return Error{text};
}

Result<CatalogStatement*> CatalogConnection::cached(const char* sql) {
  auto found = cache_.find(std::string_view(sql));
  if (found == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) return Error{sqlite_error_message(db_, rc)};
    found = cache_.emplace(sql, std::make_unique<CatalogStatement>(db_, stmt, true)).first;
  }
  found->second->clear();
  return found->second.get();
}

Result<CatalogConnection> open_catalog_file(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = sqlite_error_message(db, rc);
    sqlite3_close_v2(db);
    return Error{message};
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  const std::string log_limit = "PRAGMA journal_size_limit = " + std::to_string(kCatalogLogKeptBytes);
  (void)sqlite3_exec(db, log_limit.c_str(), nullptr, nullptr, nullptr);
  {
    ConnectionPool& pool = connection_pool();
    std::lock_guard lock(pool.mutex);
    ++pool.opens[path.string()];
  }
  return CatalogConnection(db);
}

void empty_catalog_log(CatalogConnection& db) {
  if (!db.handle() || sqlite3_get_autocommit(db.handle()) == 0) return;
  // Readers holding the log make the checkpoint wait for them: it takes
  // what it can at once instead.
  sqlite3_busy_timeout(db.handle(), 0);
  (void)sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_busy_timeout(db.handle(), kBusyTimeoutMs);
}

Result<CatalogConnection> lease_catalog_file(const std::filesystem::path& path) {
  const std::string file = path.string();
  uint64_t device = 0, inode = 0;
  const bool present = file_identity(file, device, inode);
  std::vector<IdleConnection> stale;
  std::optional<IdleConnection> taken;
  {
    ConnectionPool& pool = connection_pool();
    std::lock_guard lock(pool.mutex);
    auto found = pool.idle.find(file);
    if (found != pool.idle.end()) {
      std::vector<IdleConnection>& idle = found->second;
      while (!idle.empty() && !taken) {
        IdleConnection candidate = std::move(idle.back());
        idle.pop_back();
        --pool.idle_count;
        if (present && candidate.device == device && candidate.inode == inode) taken.emplace(std::move(candidate));
        else stale.push_back(std::move(candidate));
      }
    }
  }
  for (IdleConnection& idle : stale) close_detached(idle);
  CatalogConnection db;
  if (taken) {
    db.db_ = taken->db;
    db.cache_ = std::move(taken->cache);
    db.standalone_ = std::move(taken->standalone);
  } else {
    ZARVO_TRY_ASSIGN(db, open_catalog_file(path));
    if (!file_identity(file, device, inode)) return db;  // not pooled: nothing to compare with later
  }
  if (!db.standalone_) db.standalone_ = std::make_shared<std::atomic<int>>(0);
  db.pool_file_ = file;
  db.device_ = device;
  db.inode_ = inode;
  return db;
}

void drop_pooled_catalog_connections(const std::filesystem::path& folder) {
  const std::string prefix = folder.string();
  std::vector<IdleConnection> dropped;
  {
    ConnectionPool& pool = connection_pool();
    std::lock_guard lock(pool.mutex);
    for (auto it = pool.idle.begin(); it != pool.idle.end();) {
      const std::string& file = it->first;
      const bool inside = file == prefix || (file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0 &&
                                             (prefix.ends_with('/') || file[prefix.size()] == '/'));
      if (!inside) {
        ++it;
        continue;
      }
      for (IdleConnection& idle : it->second) dropped.push_back(std::move(idle));
      pool.idle_count -= it->second.size();
      it = pool.idle.erase(it);
    }
  }
  for (IdleConnection& idle : dropped) close_detached(idle);
}

uint64_t catalog_file_open_count(const std::filesystem::path& path) {
  ConnectionPool& pool = connection_pool();
  std::lock_guard lock(pool.mutex);
  auto found = pool.opens.find(path.string());
  return found == pool.opens.end() ? 0 : found->second;
}

CatalogStatement::CatalogStatement(CatalogStatement&& other) noexcept
    : db_(other.db_),
      stmt_(other.stmt_),
      owned_(other.owned_),
      bind_error_(other.bind_error_),
      held_(std::move(other.held_)) {
  other.stmt_ = nullptr;
}

CatalogStatement::~CatalogStatement() {
  if (owned_ && stmt_) sqlite3_finalize(stmt_);
  if (held_) --*held_;
}

Status CatalogStatement::bind_status(int code) {
  if (code != SQLITE_OK && bind_error_ == 0) bind_error_ = code;
  return {};
}

CatalogStatement& CatalogStatement::bind(int index, std::string_view text) {
  (void)bind_status(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

CatalogStatement& CatalogStatement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

CatalogStatement& CatalogStatement::bind(int index, int64_t value) {
  (void)bind_status(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

CatalogStatement& CatalogStatement::bind(int index, const std::optional<int64_t>& value) {
  return value ? bind(index, *value) : bind_null(index);
}

CatalogStatement& CatalogStatement::bind_double(int index, double value) {
  (void)bind_status(sqlite3_bind_double(stmt_, index, value));
  return *this;
}

CatalogStatement& CatalogStatement::bind_double(int index, const std::optional<double>& value) {
  return value ? bind_double(index, *value) : bind_null(index);
}

CatalogStatement& CatalogStatement::bind_null(int index) {
  (void)bind_status(sqlite3_bind_null(stmt_, index));
  return *this;
}

Result<bool> CatalogStatement::step() {
  if (bind_error_ != 0) return Error{sqlite_error_message(db_, bind_error_)};
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::string message = sqlite_error_message(db_, rc);
  sqlite3_reset(stmt_);
  return Error{message};
}

Status CatalogStatement::run() {
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, step());
    if (!row) break;
  }
  sqlite3_reset(stmt_);
  return {};
}

void CatalogStatement::reset() { sqlite3_reset(stmt_); }

void CatalogStatement::clear() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  bind_error_ = 0;
}

bool CatalogStatement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

namespace {

Error column_type_error(sqlite3_stmt* stmt, int column) {
  const char* name = sqlite3_column_name(stmt, column);
  return Error{std::string("Invalid column type ") + storage_class_name(sqlite3_column_type(stmt, column)) +
               " at index: " + std::to_string(column) + ", name: " + (name ? name : "")};
}

}  // namespace

Result<std::string> CatalogStatement::text(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return column_type_error(stmt_, column);
  const unsigned char* data = sqlite3_column_text(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  std::string value(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  if (!is_valid_utf8(value)) {
    const char* name = sqlite3_column_name(stmt_, column);
    return Error{"invalid UTF-8 in column " + std::to_string(column) + " (" + (name ? name : "") + ")"};
  }
  return value;
}

Result<std::optional<std::string>> CatalogStatement::optional_text(int column) const {
  if (is_null(column)) return std::optional<std::string>();
  ZARVO_TRY_ASSIGN(std::string value, text(column));
  return std::optional<std::string>(std::move(value));
}

Result<int64_t> CatalogStatement::integer(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) return column_type_error(stmt_, column);
  return static_cast<int64_t>(sqlite3_column_int64(stmt_, column));
}

Result<std::optional<int64_t>> CatalogStatement::optional_integer(int column) const {
  if (is_null(column)) return std::optional<int64_t>();
  ZARVO_TRY_ASSIGN(int64_t value, integer(column));
  return std::optional<int64_t>(value);
}

Result<double> CatalogStatement::real(int column) const {
  int type = sqlite3_column_type(stmt_, column);
  if (type == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(stmt_, column));
  if (type != SQLITE_FLOAT) return column_type_error(stmt_, column);
  return sqlite3_column_double(stmt_, column);
}

Result<std::optional<double>> CatalogStatement::optional_real(int column) const {
  if (is_null(column)) return std::optional<double>();
  ZARVO_TRY_ASSIGN(double value, real(column));
  return std::optional<double>(value);
}

Result<CatalogStatement> prepare_statement(CatalogConnection& db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return Error{sqlite_error_message(db.handle(), rc)};
  CatalogStatement statement(db.handle(), stmt, true);
  if (db.standalone_) {
    ++*db.standalone_;
    statement.held_ = db.standalone_;
  }
  return statement;
}

Result<CatalogTransaction> CatalogTransaction::begin(CatalogConnection& db) {
  // The write lock is taken at once (waiting out the busy time-out): a
  // transaction that reads before it writes could otherwise find the file
  // changed by another writer and fail at its first write, with no wait.
  ZARVO_TRY_STATUS(db.exec("BEGIN IMMEDIATE"));
  return CatalogTransaction(&db);
}

CatalogTransaction::~CatalogTransaction() {
  if (db_) (void)db_->exec("ROLLBACK");
}

Status CatalogTransaction::commit() {
  CatalogConnection* db = db_;
  ZARVO_TRY_STATUS(db->exec("COMMIT"));
  db_ = nullptr;
  return {};
}

Result<int64_t> query_count(CatalogConnection& db, const char* sql) {
  ZARVO_TRY_ASSIGN(CatalogStatement * stmt, db.cached(sql));
  ZARVO_TRY_ASSIGN(bool row, stmt->step());
  if (!row) return Error{"Query returned no rows"};
  ZARVO_TRY_ASSIGN(int64_t value, stmt->integer(0));
  stmt->reset();
  return value;
}

}  // namespace zarvo
