// The commerce database's connection and statements: one connection per
// operation, values always bound, failures as SQLite's own message texts.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zarvo {

inline constexpr std::string_view kNoRowsText = "Query returned no rows";

// Prepared statements kept for reuse on one connection, keyed by their text.
struct CommerceStatementCache;

// An open connection, closed when dropped.
class CommerceDb {
 public:
  CommerceDb();
  explicit CommerceDb(sqlite3* db);
  CommerceDb(CommerceDb&& other) noexcept;
  CommerceDb& operator=(CommerceDb&& other) noexcept;
  CommerceDb(const CommerceDb&) = delete;
  CommerceDb& operator=(const CommerceDb&) = delete;
  ~CommerceDb();

  sqlite3* get() const { return db_; }
  CommerceStatementCache* cache() const { return cache_.get(); }
  // SQLite's message for the connection's last failure.
  std::string error_text() const;

 private:
  sqlite3* db_ = nullptr;
  std::unique_ptr<CommerceStatementCache> cache_;
};

// Opens (and creates) a database file read-write, waiting up to 5 seconds
// for another connection's lock.
Result<CommerceDb> open_sqlite_file(const std::string& path);
// Runs a batch of statements that take no values.
Status exec_sql(const CommerceDb& db, std::string_view sql);

// One prepared statement; binds count from 1. A statement taken from the
// connection's cache goes back to it, reset, when dropped; it must not
// outlive its connection.
class CommerceStatement {
 public:
  static Result<CommerceStatement> prepare(const CommerceDb& db, std::string_view sql);
  CommerceStatement(CommerceStatement&& other) noexcept
      : db_(other.db_), stmt_(other.stmt_), cache_(other.cache_), key_(std::move(other.key_)) {
    other.stmt_ = nullptr;
  }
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
  CommerceStatement(sqlite3* db, sqlite3_stmt* stmt, CommerceStatementCache* cache, std::string key)
      : db_(db), stmt_(stmt), cache_(cache), key_(std::move(key)) {}
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  CommerceStatementCache* cache_;
  std::string key_;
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
