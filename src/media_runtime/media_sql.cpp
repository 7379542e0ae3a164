// The media job database's statements over SQLite.
#include "media_runtime/media_sql.h"

#include <sqlite3.h>

#include <algorithm>

#include "helpers/error_text.h"

namespace zarvo {

namespace {

// Another connection holds the file: a later try may pass.
ErrorKind sqlite_error_kind(int code) { return (code & 0xff) == SQLITE_BUSY ? ErrorKind::Busy : ErrorKind::General; }

}  // namespace

MediaStatement::MediaStatement(sqlite3* db, std::string_view sql) : db_(db) {
  prepare_code_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (prepare_code_ != SQLITE_OK) prepare_error_ = sqlite_error_message(db, prepare_code_);
}

MediaStatement::~MediaStatement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Status MediaStatement::prepared() const {
  if (prepare_code_ != SQLITE_OK || !stmt_)
    return Error{prepare_error_.empty() ? "statement not prepared" : prepare_error_, sqlite_error_kind(prepare_code_)};
  return {};
}

MediaStatement& MediaStatement::bind(int index, std::string_view text) {
  if (stmt_) sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

MediaStatement& MediaStatement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

MediaStatement& MediaStatement::bind(int index, int64_t number) {
  if (stmt_) sqlite3_bind_int64(stmt_, index, number);
  return *this;
}

MediaStatement& MediaStatement::bind(int index, const std::optional<int64_t>& number) {
  return number ? bind(index, *number) : bind_null(index);
}

MediaStatement& MediaStatement::bind_null(int index) {
  if (stmt_) sqlite3_bind_null(stmt_, index);
  return *this;
}

Result<bool> MediaStatement::step() {
  ZARVO_TRY_STATUS(prepared());
  int code = sqlite3_step(stmt_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return Error{sqlite_error_message(db_, code), sqlite_error_kind(code)};
}

Result<int64_t> MediaStatement::run() {
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, step());
    if (!row) break;
  }
  return static_cast<int64_t>(sqlite3_changes(db_));
}

Result<int> MediaStatement::column_index(std::string_view column) const {
  if (!columns_read_) {
    columns_read_ = true;
    int count = stmt_ ? sqlite3_column_count(stmt_) : 0;
    for (int i = 0; i < count; ++i) columns_.emplace_back(sqlite3_column_name(stmt_, i), i);
    // Sorted by name (the first of equal names kept first), for a binary search.
    std::stable_sort(columns_.begin(), columns_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  auto found = std::lower_bound(columns_.begin(), columns_.end(), column,
                                [](const auto& entry, std::string_view name) { return entry.first < name; });
  if (found == columns_.end() || found->first != column) return Error{"Invalid column name: " + std::string(column)};
  return found->second;
}

Result<std::optional<std::string>> MediaStatement::optional_text(std::string_view column) const {
  ZARVO_TRY_ASSIGN(int index, column_index(column));
  return optional_text_at(index);
}

Result<std::string> MediaStatement::text(std::string_view column) const {
  ZARVO_TRY_ASSIGN(int index, column_index(column));
  return text_at(index);
}

Result<std::optional<int64_t>> MediaStatement::optional_integer(std::string_view column) const {
  ZARVO_TRY_ASSIGN(int index, column_index(column));
  return optional_integer_at(index);
}

Result<int64_t> MediaStatement::integer(std::string_view column) const {
  ZARVO_TRY_ASSIGN(int index, column_index(column));
  return integer_at(index);
}

std::string MediaStatement::column_name_at(int index) const {
  const char* name = stmt_ ? sqlite3_column_name(stmt_, index) : nullptr;
  return name ? name : "";
}

Result<std::optional<std::string_view>> MediaStatement::optional_text_view_at(int index) const {
  if (!stmt_ || index < 0 || index >= sqlite3_column_count(stmt_))
    return Error{"Invalid column index: " + std::to_string(index)};
  int type = sqlite3_column_type(stmt_, index);
  if (type == SQLITE_NULL) return std::optional<std::string_view>{};
  if (type != SQLITE_TEXT)
    return Error{"Invalid column type at index " + std::to_string(index) + ", name: " + column_name_at(index)};
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return std::optional<std::string_view>{
      std::string_view(bytes, static_cast<size_t>(sqlite3_column_bytes(stmt_, index)))};
}

Result<std::string_view> MediaStatement::text_view_at(int index) const {
  ZARVO_TRY_ASSIGN(auto value, optional_text_view_at(index));
  if (!value) return Error{"Invalid column type Null, name: " + column_name_at(index)};
  return *value;
}

Result<std::optional<std::string>> MediaStatement::optional_text_at(int index) const {
  ZARVO_TRY_ASSIGN(auto value, optional_text_view_at(index));
  if (!value) return std::optional<std::string>{};
  return std::optional<std::string>{std::string(*value)};
}

Result<std::string> MediaStatement::text_at(int index) const {
  ZARVO_TRY_ASSIGN(auto value, optional_text_at(index));
  if (!value) return Error{"Invalid column type Null, name: " + column_name_at(index)};
  return std::move(*value);
}

Result<std::optional<int64_t>> MediaStatement::optional_integer_at(int index) const {
  if (!stmt_ || index < 0 || index >= sqlite3_column_count(stmt_))
    return Error{"Invalid column index: " + std::to_string(index)};
  int type = sqlite3_column_type(stmt_, index);
  if (type == SQLITE_NULL) return std::optional<int64_t>{};
  if (type != SQLITE_INTEGER)
    return Error{"Invalid column type at index " + std::to_string(index) + ", name: " + column_name_at(index)};
  return std::optional<int64_t>{sqlite3_column_int64(stmt_, index)};
}

Result<int64_t> MediaStatement::integer_at(int index) const {
  ZARVO_TRY_ASSIGN(auto value, optional_integer_at(index));
  if (!value) return Error{"Invalid column type Null, name: " + column_name_at(index)};
  return *value;
}

Status media_exec(sqlite3* db, std::string_view sql) {
  char* message = nullptr;
  std::string text(sql);
  int code = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message);
  if (code != SQLITE_OK) {
    std::string error = message ? message : sqlite_error_message(db, code);
    sqlite3_free(message);
    return Error{error, sqlite_error_kind(code)};
  }
  return {};
}

Status media_in_transaction(sqlite3* db, const std::function<Status()>& body) {
  ZARVO_TRY_STATUS(media_exec(db, "BEGIN IMMEDIATE"));
  Status done = body();
  if (!done.ok()) {
    (void)media_exec(db, "ROLLBACK");
    return done;
  }
  return media_exec(db, "COMMIT");
}

}  // namespace zarvo
