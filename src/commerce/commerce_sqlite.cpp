// The commerce database's connection and statement tools.
#include "commerce/commerce_sqlite.h"

#include <sqlite3.h>

#include <cassert>
#include <map>
#include <vector>

namespace zarvo {

namespace {
constexpr int kBusyTimeoutMs = 5000;
// Statement texts differ by their IN lists' lengths; past this many texts
// the cache takes no more.
constexpr size_t kCachedTexts = 64;
}  // namespace

std::unique_lock<std::mutex> take_commerce_write_turn() {
  static std::mutex turn;
  return std::unique_lock<std::mutex>(turn);
}

struct CommerceStatementCache {
  std::map<std::string, std::vector<sqlite3_stmt*>, std::less<>> idle;
  ~CommerceStatementCache() {
    for (auto& [text, statements] : idle)
      for (sqlite3_stmt* stmt : statements) sqlite3_finalize(stmt);
  }
};

CommerceDb::CommerceDb() = default;
CommerceDb::CommerceDb(sqlite3* db) : db_(db), cache_(std::make_unique<CommerceStatementCache>()) {}
CommerceDb::CommerceDb(CommerceDb&& other) noexcept : db_(other.db_), cache_(std::move(other.cache_)) { other.db_ = nullptr; }

CommerceDb& CommerceDb::operator=(CommerceDb&& other) noexcept {
  if (this != &other) {
    cache_.reset();
    if (db_) sqlite3_close_v2(db_);
    db_ = other.db_;
    cache_ = std::move(other.cache_);
    other.db_ = nullptr;
  }
  return *this;
}

CommerceDb::~CommerceDb() {
  cache_.reset();
  if (db_) sqlite3_close_v2(db_);
}

std::string CommerceDb::error_text() const { return db_ ? sqlite3_errmsg(db_) : "database is not open"; }

Result<CommerceDb> open_sqlite_file(const std::string& path) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  CommerceDb db(raw);
  if (rc != SQLITE_OK) return Error{raw ? std::string(sqlite3_errmsg(raw)) : std::string(sqlite3_errstr(rc))};
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  sqlite3_extended_result_codes(raw, 0);
  return db;
}

Status exec_sql(const CommerceDb& db, std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db.get(), text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string error = message ? message : db.error_text();
    sqlite3_free(message);
    return Error{error};
  }
  return ok_status();
}

Result<CommerceStatement> CommerceStatement::prepare(const CommerceDb& db, std::string_view sql) {
  CommerceStatementCache* cache = db.cache();
  if (cache) {
    auto found = cache->idle.find(sql);
    if (found != cache->idle.end() && !found->second.empty()) {
      sqlite3_stmt* stmt = found->second.back();
      found->second.pop_back();
      return CommerceStatement(db.get(), stmt, cache, std::string(sql));
    }
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db.get(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
      SQLITE_OK)
    return Error{db.error_text()};
  return CommerceStatement(db.get(), stmt, cache, std::string(sql));
}

CommerceStatement::~CommerceStatement() {
  if (!stmt_) return;
  if (cache_ && (cache_->idle.size() < kCachedTexts || cache_->idle.count(key_))) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    cache_->idle[key_].push_back(stmt_);
    return;
  }
  sqlite3_finalize(stmt_);
}

CommerceStatement& CommerceStatement::bind(int index, std::string_view text) {
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

CommerceStatement& CommerceStatement::bind(int index, const std::optional<std::string>& text) {
  if (text) return bind(index, std::string_view(*text));
  return bind_null(index);
}

CommerceStatement& CommerceStatement::bind(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

CommerceStatement& CommerceStatement::bind_null(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

Result<bool> CommerceStatement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return Error{std::string(sqlite3_errmsg(db_))};
}

Status CommerceStatement::run() {
  ZARVO_TRY_ASSIGN(bool row, step());
  (void)row;
  return ok_status();
}

std::string CommerceStatement::text(int column) const {
  const unsigned char* value = sqlite3_column_text(stmt_, column);
  if (!value) return {};
  return std::string(reinterpret_cast<const char*>(value), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> CommerceStatement::optional_text(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  return text(column);
}

int64_t CommerceStatement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string sql_placeholders(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += i ? ",?" : "?";
  return out;
}

Result<CommerceSavepoint> CommerceSavepoint::begin(const CommerceDb& db) {
  ZARVO_TRY_STATUS(exec_sql(db, "SAVEPOINT commerce_save"));
  return CommerceSavepoint(&db);
}

CommerceSavepoint::~CommerceSavepoint() {
  if (open_) (void)exec_sql(*db_, "ROLLBACK TO commerce_save; RELEASE commerce_save");
}

Status CommerceSavepoint::commit() {
  assert(open_);
  open_ = false;
  return exec_sql(*db_, "RELEASE commerce_save");
}

Result<CommerceWrite> CommerceWrite::begin(const CommerceDb& db) {
  std::unique_lock<std::mutex> turn = take_commerce_write_turn();
  ZARVO_TRY_STATUS(exec_sql(db, "BEGIN IMMEDIATE"));
  return CommerceWrite(std::move(turn), &db);
}

CommerceWrite::~CommerceWrite() {
  if (open_) (void)exec_sql(*db_, "ROLLBACK");
}

Status CommerceWrite::commit() {
  assert(open_);
  open_ = false;
  Status committed = exec_sql(*db_, "COMMIT");
  if (!committed.ok()) (void)exec_sql(*db_, "ROLLBACK");
  return committed;
}

}  // namespace zarvo
