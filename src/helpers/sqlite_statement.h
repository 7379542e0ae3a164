// A prepared SQLite statement: values bound by position (from 1) or by
// name, steps, typed reads of the current row by position or by column name,
// reset. Failures are SQLite's own message texts.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "helpers/sqlite_connection.h"

namespace zarvo {

// A column value's storage class.
enum class SqliteType { Integer, Real, Text, Blob, Null };

class SqliteStatement {
 public:
  // A statement of its own on `db`, finalized when destroyed; a failed
  // preparation shows in `prepared()` and in every step.
  SqliteStatement(SqliteConnection& db, std::string_view sql);
  // The same, answering the preparation's failure.
  static Result<SqliteStatement> prepare(SqliteConnection& db, std::string_view sql);
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  SqliteStatement& operator=(SqliteStatement&&) = delete;
  ~SqliteStatement();

  // The preparation's failure, if any.
  Status prepared() const;

  // Bindings by position, from 1. A binding's failure is answered by the
  // next step.
  SqliteStatement& bind(int index, std::string_view text);
  SqliteStatement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  SqliteStatement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  SqliteStatement& bind(int index, const std::optional<std::string>& text);
  // The text read where it lies rather than copied: it must stay as it is
  // until the statement has been stepped and reset (or bound again).
  SqliteStatement& bind_in_place(int index, std::string_view text);
  SqliteStatement& bind_in_place(int index, const std::string& text) {
    return bind_in_place(index, std::string_view(text));
  }
  SqliteStatement& bind_in_place(int index, const std::optional<std::string>& text);
  SqliteStatement& bind(int index, int64_t value);
  SqliteStatement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  SqliteStatement& bind(int index, const std::optional<int64_t>& value);
  SqliteStatement& bind_double(int index, double value);
  SqliteStatement& bind_double(int index, const std::optional<double>& value);
  SqliteStatement& bind_null(int index);
  // The position of a named parameter (":name", "@name", "$name"), 0 when
  // the statement has none of that name.
  int parameter(std::string_view name) const;

  // True with a row, false when done; a failure gives SQLite's message.
  Result<bool> step();
  // Steps to the end (a write), then resets.
  Status run();
  // Steps to the end; the number of rows it changed.
  Result<int64_t> run_changes();
  void reset();
  // Reset with its bindings cleared.
  void clear();

  // Strict reads of the current row by position (0 first): a NULL or another
  // storage class fails with SQLite's column-type message, but an integer
  // reads as a float. The optional forms accept NULL.
  Result<std::string> text(int column) const;
  Result<std::optional<std::string>> optional_text(int column) const;
  Result<int64_t> integer(int column) const;
  Result<std::optional<int64_t>> optional_integer(int column) const;
  Result<double> real(int column) const;
  Result<std::optional<double>> optional_real(int column) const;
  bool is_null(int column) const;
  int column_count() const;
  SqliteType column_type(int column) const;
  // A blob column's bytes in place, valid until the next step.
  std::string_view blob_view(int column) const;
  // A text column's bytes in place, valid until the next step.
  Result<std::string_view> text_view(int column) const;
  Result<std::optional<std::string_view>> optional_text_view(int column) const;

  // The same by column name.
  Result<std::string> text(std::string_view column) const;
  Result<std::optional<std::string>> optional_text(std::string_view column) const;
  Result<int64_t> integer(std::string_view column) const;
  Result<std::optional<int64_t>> optional_integer(std::string_view column) const;

  // Lenient reads: what SQLite converts the value to (NULL as "" or 0).
  std::string lenient_text(int column) const;
  std::optional<std::string> lenient_optional_text(int column) const;
  int64_t lenient_integer(int column) const;
  double lenient_real(int column) const;
  // The text's bytes in place (valid until the next step); none for NULL or
  // when the conversion found no memory.
  std::optional<std::string_view> lenient_text_view(int column) const;
  // The same read into a string kept from the row before, its room used
  // again ("" for NULL; the optional form keeps NULL as none).
  void lenient_text_into(int column, std::string& into) const {
    into.assign(lenient_text_view(column).value_or(std::string_view()));
  }
  void lenient_optional_text_into(int column, std::optional<std::string>& into) const {
    // A text is read at once; only a cell without one is asked whether it
    // is NULL.
    const std::optional<std::string_view> read = lenient_text_view(column);
    if (!read && is_null(column)) {
      into.reset();
      return;
    }
    const std::string_view text = read.value_or(std::string_view());
    if (into) into->assign(text);
    else into.emplace(text);
  }

 private:
  friend class SqliteConnection;
  friend class BorrowedStatement;
  SqliteStatement(sqlite3* db, sqlite3_stmt* stmt, SqliteWriteTurn* turn, sqlite_turns::TurnUse use)
      : db_(db), stmt_(stmt), turn_(turn), turn_use_(turn ? use : sqlite_turns::TurnUse::None) {}
  // Back outside a write, the connection gives its file's turn back.
  void end_turn_if_done() {
    if (turn_use_ != sqlite_turns::TurnUse::None) sqlite_turns::give_back_if_done(turn_, db_);
  }
  void note_bind(int code);
  Result<int> column_index(std::string_view column) const;
  Status column_in_range(int column) const;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::string prepare_error_;
  int bind_error_ = 0;
  std::shared_ptr<std::atomic<int>> held_;  // the count of its pooled connection
  // Its connection's file's write turn, and what the statement does to it.
  SqliteWriteTurn* turn_ = nullptr;
  sqlite_turns::TurnUse turn_use_ = sqlite_turns::TurnUse::None;
  // Column names and their positions, sorted by name, read once.
  mutable std::vector<std::pair<std::string, int>> columns_;
  mutable bool columns_read_ = false;
};

// A statement lent from its connection's kept statements for one use and
// given back, reset, when dropped; several of one text may be out at once.
// It must not outlive its connection.
class BorrowedStatement {
 public:
  static Result<BorrowedStatement> borrow(SqliteConnection& db, std::string_view sql);
  BorrowedStatement(BorrowedStatement&& other) noexcept
      : db_(other.db_), statement_(std::move(other.statement_)), key_(std::move(other.key_)) {}
  BorrowedStatement(const BorrowedStatement&) = delete;
  BorrowedStatement& operator=(const BorrowedStatement&) = delete;
  ~BorrowedStatement();
  SqliteStatement& operator*() const { return *statement_; }
  SqliteStatement* operator->() const { return statement_.get(); }

 private:
  BorrowedStatement(SqliteConnection* db, std::unique_ptr<SqliteStatement> statement, std::string key)
      : db_(db), statement_(std::move(statement)), key_(std::move(key)) {}
  SqliteConnection* db_;
  std::unique_ptr<SqliteStatement> statement_;
  std::string key_;
};

// "?,?,?" for `count` values.
std::string sql_placeholders(size_t count);

// Reads the first column of a one-row statement as a 64-bit integer
// ("Query returned no rows" without a row).
Result<int64_t> query_count(SqliteConnection& db, std::string_view sql);

}  // namespace zarvo
