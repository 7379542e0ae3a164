// The commerce database's connection and statements over the program's
// SQLite layer: values always bound, failures as SQLite's own message texts.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

inline constexpr std::string_view kNoRowsText = "Query returned no rows";

// An open connection to a commerce database, from the process's pool of
// connections on its file: given back when dropped.
class CommerceDb {
 public:
  CommerceDb() = default;
  explicit CommerceDb(SqliteConnection db) : db_(std::move(db)) {}
  CommerceDb(CommerceDb&& other) noexcept = default;
  CommerceDb& operator=(CommerceDb&& other) noexcept = default;
  CommerceDb(const CommerceDb&) = delete;
  CommerceDb& operator=(const CommerceDb&) = delete;

  SqliteConnection& connection() const { return db_; }
  // SQLite's message for the connection's last failure.
  std::string error_text() const { return db_.last_error_text(); }

 private:
  mutable SqliteConnection db_;
};

// Runs a batch of statements that take no values.
Status exec_sql(const CommerceDb& db, std::string_view sql);

// One prepared statement, lent from its connection's kept statements and
// given back, reset, when dropped; binds count from 1. It must not outlive
// its connection.
class CommerceStatement {
 public:
  static Result<CommerceStatement> prepare(const CommerceDb& db, std::string_view sql);
  CommerceStatement(CommerceStatement&& other) noexcept = default;
  CommerceStatement(const CommerceStatement&) = delete;
  CommerceStatement& operator=(const CommerceStatement&) = delete;

  CommerceStatement& bind(int index, std::string_view text) {
    statement_->bind(index, text);
    return *this;
  }
  CommerceStatement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  CommerceStatement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  CommerceStatement& bind(int index, const std::optional<std::string>& text) {
    statement_->bind(index, text);
    return *this;
  }
  CommerceStatement& bind(int index, int64_t value) {
    statement_->bind(index, value);
    return *this;
  }
  CommerceStatement& bind_null(int index) {
    statement_->bind_null(index);
    return *this;
  }
  // True for a row, false at the end.
  Result<bool> step() { return statement_->step(); }
  // Runs a statement that answers no rows.
  Status run();

  std::string text(int column) const { return statement_->lenient_text(column); }
  std::optional<std::string> optional_text(int column) const { return statement_->lenient_optional_text(column); }
  int64_t integer(int column) const { return statement_->lenient_integer(column); }
  // The same read into a record kept from the row before, its texts'
  // room used again.
  void read_text(int column, std::string& into) const {
    into.assign(statement_->lenient_text_view(column).value_or(std::string_view()));
  }
  void read_optional_text(int column, std::optional<std::string>& into) const {
    // A text is read at once; only a cell without one is asked whether it
    // is NULL.
    const std::optional<std::string_view> read = statement_->lenient_text_view(column);
    if (!read && statement_->is_null(column)) {
      into.reset();
      return;
    }
    const std::string_view text = read.value_or(std::string_view());
    if (into) into->assign(text);
    else into.emplace(text);
  }
  // The column's text where the row holds it, until the next step.
  std::string_view text_view(int column) const {
    return statement_->lenient_text_view(column).value_or(std::string_view());
  }

 private:
  explicit CommerceStatement(BorrowedStatement statement) : statement_(std::move(statement)) {}
  BorrowedStatement statement_;
};

// A savepoint: what runs between its start and `commit` is kept or rolled
// back as one; it nests inside another.
class CommerceSavepoint {
 public:
  static Result<CommerceSavepoint> begin(const CommerceDb& db);
  CommerceSavepoint(CommerceSavepoint&& other) noexcept : db_(other.db_), open_(other.open_) { other.open_ = false; }
  CommerceSavepoint(const CommerceSavepoint&) = delete;
  CommerceSavepoint& operator=(const CommerceSavepoint&) = delete;
  ~CommerceSavepoint();
  Status commit();

 private:
  explicit CommerceSavepoint(const CommerceDb* db) : db_(db), open_(true) {}
  const CommerceDb* db_;
  bool open_;
};

// The process's turn to write the commerce databases: held by every
// `CommerceWrite` and by the schema's setup, so an older file's upgrade
// runs once even when requests open it together.
std::unique_lock<std::mutex> take_commerce_write_turn();

// A request's write: an immediate transaction, so the write lock is taken
// at its start and waited for there (the busy timeout) instead of failing
// part-way; writes of the process take their turn on one mutex, so a
// write that also refreshes generated files never meets another one. What
// runs between `begin` and `commit` is kept or rolled back as one (a
// `CommerceSavepoint` inside nests in it).
class CommerceWrite {
 public:
  static Result<CommerceWrite> begin(const CommerceDb& db);
  CommerceWrite(CommerceWrite&& other) noexcept
      : turn_(std::move(other.turn_)), db_(other.db_), open_(other.open_) {
    other.open_ = false;
  }
  CommerceWrite(const CommerceWrite&) = delete;
  CommerceWrite& operator=(const CommerceWrite&) = delete;
  ~CommerceWrite();
  Status commit();

 private:
  CommerceWrite(std::unique_lock<std::mutex> turn, const CommerceDb* db)
      : turn_(std::move(turn)), db_(db), open_(true) {}
  std::unique_lock<std::mutex> turn_;
  const CommerceDb* db_;
  bool open_;
};

}  // namespace zarvo
