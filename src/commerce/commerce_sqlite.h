// The commerce database's connection and statements: one connection per
// operation, values always bound, failures as SQLite's own message texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zarvo {

inline constexpr std::string_view kNoRowsText = "Query returned no rows";

// An open connection, closed when dropped.
class CommerceDb {
 public:
  CommerceDb() = default;
  explicit CommerceDb(sqlite3* db) : db_(db) {}
  CommerceDb(CommerceDb&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  CommerceDb& operator=(CommerceDb&& other) noexcept;
  CommerceDb(const CommerceDb&) = delete;
  CommerceDb& operator=(const CommerceDb&) = delete;
  ~CommerceDb();

  sqlite3* get() const { return db_; }
  // SQLite's message for the connection's last failure.
  std::string error_text() const;

 private:
  sqlite3* db_ = nullptr;
};

// Opens (and creates) a database file read-write, waiting up to 5 seconds
// for another connection's lock.
Result<CommerceDb> open_sqlite_file(const std::string& path);
// Runs a batch of statements that take no values.
Status exec_sql(const CommerceDb& db, std::string_view sql);

// One prepared statement; binds count from 1.
class CommerceStatement {
 public:
  static Result<CommerceStatement> prepare(const CommerceDb& db, std::string_view sql);
  CommerceStatement(CommerceStatement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }
  CommerceStatement(const CommerceStatement&) = delete;
  CommerceStatement& operator=(const CommerceStatement&) = delete;
  ~CommerceStatement();

  CommerceStatement& bind(int index, std::string_view text);
  CommerceStatement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  CommerceStatement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  CommerceStatement& bind(int index, const std::optional<std::string>& text);
  CommerceStatement& bind(int index, int64_t value);
  CommerceStatement& bind_null(int index);
  // True for a row, false at the end.
  Result<bool> step();
  // Runs a statement that answers no rows.
  Status run();

  std::string text(int column) const;
  std::optional<std::string> optional_text(int column) const;
  int64_t integer(int column) const;

 private:
  CommerceStatement(const CommerceDb* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  const CommerceDb* db_;
  sqlite3_stmt* stmt_;
};

// "?,?,?" for `count` values.
std::string sql_placeholders(size_t count);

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

}  // namespace zarvo
