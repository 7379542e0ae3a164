// Prepared SQLite statements: bindings, steps and typed reads.
#include "helpers/sqlite_statement.h"

#include <sqlite3.h>

#include <algorithm>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

// Statement texts differ by their IN lists' lengths; past this many texts a
// connection keeps no more lent statements.
constexpr size_t kLentTexts = 64;

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

Error column_type_error(sqlite3_stmt* stmt, int column) {
  const char* name = sqlite3_column_name(stmt, column);
  return Error{std::string("Invalid column type ") + storage_class_name(sqlite3_column_type(stmt, column)) +
               " at index: " + std::to_string(column) + ", name: " + (name ? name : "")};
}

}  // namespace

SqliteStatement::SqliteStatement(SqliteConnection& db, std::string_view sql) : db_(db.handle()) {
  if (!db_) {
    prepare_error_ = "database is not open";
    return;
  }
  sqlite_turns::TurnUse use = sqlite_turns::TurnUse::None;
  int rc = sqlite_turns::prepare(db_, sql, 0, &stmt_, nullptr, &use);
  if (rc != SQLITE_OK) {
    prepare_error_ = sqlite_error_message(db_, rc);
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    return;
  }
  turn_ = db.turn_;
  if (turn_) turn_use_ = use;
  if (db.standalone_) {
    ++*db.standalone_;
    held_ = db.standalone_;
  }
}

Result<SqliteStatement> SqliteStatement::prepare(SqliteConnection& db, std::string_view sql) {
  SqliteStatement statement(db, sql);
  ZARVO_TRY_STATUS(statement.prepared());
  return statement;
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_),
      stmt_(other.stmt_),
      prepare_error_(std::move(other.prepare_error_)),
      bind_error_(other.bind_error_),
      held_(std::move(other.held_)),
      turn_(other.turn_),
      turn_use_(other.turn_use_),
      columns_(std::move(other.columns_)),
      columns_read_(other.columns_read_) {
  other.stmt_ = nullptr;
}

SqliteStatement::~SqliteStatement() {
  if (stmt_) {
    // A change still running ends here: the turn goes back before the
    // statement (perhaps the last thing keeping a closed connection) goes.
    if (turn_use_ != sqlite_turns::TurnUse::None) {
      sqlite3_reset(stmt_);
      end_turn_if_done();
    }
    sqlite3_finalize(stmt_);
  }
  if (held_) --*held_;
}

Status SqliteStatement::prepared() const {
  if (!stmt_) return Error{prepare_error_.empty() ? "statement not prepared" : prepare_error_};
  return {};
}

void SqliteStatement::note_bind(int code) {
  if (code != SQLITE_OK && bind_error_ == 0) bind_error_ = code;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
  if (stmt_) note_bind(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

SqliteStatement& SqliteStatement::bind_in_place(int index, std::string_view text) {
  if (stmt_) note_bind(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
  return *this;
}

SqliteStatement& SqliteStatement::bind_in_place(int index, const std::optional<std::string>& text) {
  return text ? bind_in_place(index, std::string_view(*text)) : bind_null(index);
}

SqliteStatement& SqliteStatement::bind(int index, int64_t value) {
  if (stmt_) note_bind(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const std::optional<int64_t>& value) {
  return value ? bind(index, *value) : bind_null(index);
}

SqliteStatement& SqliteStatement::bind_double(int index, double value) {
  if (stmt_) note_bind(sqlite3_bind_double(stmt_, index, value));
  return *this;
}

SqliteStatement& SqliteStatement::bind_double(int index, const std::optional<double>& value) {
  return value ? bind_double(index, *value) : bind_null(index);
}

SqliteStatement& SqliteStatement::bind_null(int index) {
  if (stmt_) note_bind(sqlite3_bind_null(stmt_, index));
  return *this;
}

int SqliteStatement::parameter(std::string_view name) const {
  if (!stmt_) return 0;
  return sqlite3_bind_parameter_index(stmt_, std::string(name).c_str());
}

Result<bool> SqliteStatement::step() {
  ZARVO_TRY_STATUS(prepared());
  if (bind_error_ != 0) return Error{sqlite_error_message(db_, bind_error_)};
  if (turn_use_ == sqlite_turns::TurnUse::Take) ZARVO_TRY_STATUS(sqlite_turns::take(turn_, db_));
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    end_turn_if_done();
    return false;
  }
  std::string message = sqlite_error_message(db_, rc);
  sqlite3_reset(stmt_);
  end_turn_if_done();
  return Error{message, sqlite_error_kind(rc)};
}

Status SqliteStatement::run() {
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, step());
    if (!row) break;
  }
  sqlite3_reset(stmt_);
  end_turn_if_done();
  return {};
}

Result<int64_t> SqliteStatement::run_changes() {
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, step());
    if (!row) break;
  }
  return static_cast<int64_t>(sqlite3_changes64(db_));
}

void SqliteStatement::reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  end_turn_if_done();
}

void SqliteStatement::clear() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  bind_error_ = 0;
  end_turn_if_done();
}

SqliteType SqliteStatement::column_type(int column) const {
  switch (stmt_ ? sqlite3_column_type(stmt_, column) : SQLITE_NULL) {
    case SQLITE_INTEGER: return SqliteType::Integer;
    case SQLITE_FLOAT: return SqliteType::Real;
    case SQLITE_TEXT: return SqliteType::Text;
    case SQLITE_BLOB: return SqliteType::Blob;
    default: return SqliteType::Null;
  }
}

std::string_view SqliteStatement::blob_view(int column) const {
  const void* bytes = stmt_ ? sqlite3_column_blob(stmt_, column) : nullptr;
  if (!bytes) return {};
  return std::string_view(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

int SqliteStatement::column_count() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

bool SqliteStatement::is_null(int column) const { return !stmt_ || sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Status SqliteStatement::column_in_range(int column) const {
  if (!stmt_ || column < 0 || column >= sqlite3_column_count(stmt_))
    return Error{"Invalid column index: " + std::to_string(column)};
  return {};
}

Result<std::optional<std::string_view>> SqliteStatement::optional_text_view(int column) const {
  ZARVO_TRY_STATUS(column_in_range(column));
  int type = sqlite3_column_type(stmt_, column);
  if (type == SQLITE_NULL) return std::optional<std::string_view>{};
  if (type != SQLITE_TEXT) return column_type_error(stmt_, column);
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return std::optional<std::string_view>{
      std::string_view(bytes, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))};
}

Result<std::string_view> SqliteStatement::text_view(int column) const {
  ZARVO_TRY_ASSIGN(auto value, optional_text_view(column));
  if (!value) return column_type_error(stmt_, column);
  return *value;
}

Result<std::string> SqliteStatement::text(int column) const {
  ZARVO_TRY_STATUS(column_in_range(column));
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

Result<std::optional<std::string>> SqliteStatement::optional_text(int column) const {
  ZARVO_TRY_STATUS(column_in_range(column));
  if (is_null(column)) return std::optional<std::string>();
  ZARVO_TRY_ASSIGN(std::string value, text(column));
  return std::optional<std::string>(std::move(value));
}

Result<int64_t> SqliteStatement::integer(int column) const {
  ZARVO_TRY_STATUS(column_in_range(column));
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) return column_type_error(stmt_, column);
  return static_cast<int64_t>(sqlite3_column_int64(stmt_, column));
}

Result<std::optional<int64_t>> SqliteStatement::optional_integer(int column) const {
  ZARVO_TRY_STATUS(column_in_range(column));
  if (is_null(column)) return std::optional<int64_t>();
  ZARVO_TRY_ASSIGN(int64_t value, integer(column));
  return std::optional<int64_t>(value);
}

Result<double> SqliteStatement::real(int column) const {
  ZARVO_TRY_STATUS(column_in_range(column));
  int type = sqlite3_column_type(stmt_, column);
  if (type == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(stmt_, column));
  if (type != SQLITE_FLOAT) return column_type_error(stmt_, column);
  return sqlite3_column_double(stmt_, column);
}

Result<std::optional<double>> SqliteStatement::optional_real(int column) const {
  ZARVO_TRY_STATUS(column_in_range(column));
  if (is_null(column)) return std::optional<double>();
  ZARVO_TRY_ASSIGN(double value, real(column));
  return std::optional<double>(value);
}

Result<int> SqliteStatement::column_index(std::string_view column) const {
  if (!columns_read_) {
    columns_read_ = true;
    int count = column_count();
    for (int i = 0; i < count; ++i) columns_.emplace_back(sqlite3_column_name(stmt_, i), i);
    // Sorted by name (the first of equal names kept first), for a binary search.
    std::stable_sort(columns_.begin(), columns_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  auto found = std::lower_bound(columns_.begin(), columns_.end(), column,
                                [](const auto& entry, std::string_view name) { return entry.first < name; });
  if (found == columns_.end() || found->first != column) return Error{"Invalid column name: " + std::string(column)};
  return found->second;
}

Result<std::string> SqliteStatement::text(std::string_view column) const {
  ZARVO_TRY_ASSIGN(int index, column_index(column));
  return text(index);
}

Result<std::optional<std::string>> SqliteStatement::optional_text(std::string_view column) const {
  ZARVO_TRY_ASSIGN(int index, column_index(column));
  return optional_text(index);
}

Result<int64_t> SqliteStatement::integer(std::string_view column) const {
  ZARVO_TRY_ASSIGN(int index, column_index(column));
  return integer(index);
}

Result<std::optional<int64_t>> SqliteStatement::optional_integer(std::string_view column) const {
  ZARVO_TRY_ASSIGN(int index, column_index(column));
  return optional_integer(index);
}

std::string SqliteStatement::lenient_text(int column) const {
  const unsigned char* value = stmt_ ? sqlite3_column_text(stmt_, column) : nullptr;
  if (!value) return {};
  return std::string(reinterpret_cast<const char*>(value), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> SqliteStatement::lenient_optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return lenient_text(column);
}

double SqliteStatement::lenient_real(int column) const { return stmt_ ? sqlite3_column_double(stmt_, column) : 0.0; }

std::optional<std::string_view> SqliteStatement::lenient_text_view(int column) const {
  const unsigned char* value = stmt_ ? sqlite3_column_text(stmt_, column) : nullptr;
  if (!value) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(value),
                          static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

int64_t SqliteStatement::lenient_integer(int column) const {
  return stmt_ ? static_cast<int64_t>(sqlite3_column_int64(stmt_, column)) : 0;
}

Result<BorrowedStatement> BorrowedStatement::borrow(SqliteConnection& db, std::string_view sql) {
  auto found = db.lent_.find(sql);
  if (found != db.lent_.end() && !found->second.empty()) {
    std::unique_ptr<SqliteStatement> statement = std::move(found->second.back());
    found->second.pop_back();
    return BorrowedStatement(&db, std::move(statement), std::string(sql));
  }
  sqlite3_stmt* stmt = nullptr;
  sqlite_turns::TurnUse use = sqlite_turns::TurnUse::None;
  if (sqlite_turns::prepare(db.handle(), sql, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr, &use) != SQLITE_OK) {
    if (stmt) sqlite3_finalize(stmt);
    return Error{db.last_error_text(), sqlite_error_kind(sqlite3_errcode(db.handle()))};
  }
  return BorrowedStatement(&db, std::unique_ptr<SqliteStatement>(new SqliteStatement(db.handle(), stmt, db.turn_, use)),
                           std::string(sql));
}

BorrowedStatement::~BorrowedStatement() {
  if (!statement_) return;
  if (db_->lent_.size() < kLentTexts || db_->lent_.count(key_)) {
    statement_->clear();
    db_->lent_[key_].push_back(std::move(statement_));
  }
}

std::string sql_placeholders(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += i ? ",?" : "?";
  return out;
}

Result<int64_t> query_count(SqliteConnection& db, std::string_view sql) {
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached(sql));
  ZARVO_TRY_ASSIGN(bool row, stmt->step());
  if (!row) return Error{"Query returned no rows"};
  ZARVO_TRY_ASSIGN(int64_t value, stmt->integer(0));
  stmt->reset();
  return value;
}

}  // namespace zarvo
