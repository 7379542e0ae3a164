// The knowledge index's SQLite connection and statement tools.
#include "knowledge_index/catalog_connection.h"

#include <sqlite3.h>

#include "helpers/error_text.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr int kBusyTimeoutMs = 5000;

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
    : db_(other.db_), cache_(std::move(other.cache_)) {
  other.db_ = nullptr;
  other.cache_.clear();
}

CatalogConnection& CatalogConnection::operator=(CatalogConnection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = other.db_;
    cache_ = std::move(other.cache_);
    other.db_ = nullptr;
    other.cache_.clear();
  }
  return *this;
}

CatalogConnection::~CatalogConnection() { close(); }

void CatalogConnection::close() {
  cache_.clear();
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
  return CatalogConnection(db);
}

CatalogStatement::CatalogStatement(CatalogStatement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), owned_(other.owned_), bind_error_(other.bind_error_) {
  other.stmt_ = nullptr;
}

CatalogStatement::~CatalogStatement() {
  if (owned_ && stmt_) sqlite3_finalize(stmt_);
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
  return CatalogStatement(db.handle(), stmt, true);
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
