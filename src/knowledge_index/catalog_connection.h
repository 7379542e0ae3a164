// One connection to a knowledge index database and the few statement tools
// its operations share: a statement cache per connection, strict reads by
// column position, and a transaction that rolls back unless committed.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zarvo {

class CatalogStatement;

// An open connection; closed when destroyed, or given back to the pool of its
// file when it came from `lease_catalog_file`. Used by one thread at a time.
class CatalogConnection {
 public:
  CatalogConnection() = default;
  explicit CatalogConnection(sqlite3* db) : db_(db) {}
  CatalogConnection(CatalogConnection&& other) noexcept;
  CatalogConnection& operator=(CatalogConnection&& other) noexcept;
  CatalogConnection(const CatalogConnection&) = delete;
  CatalogConnection& operator=(const CatalogConnection&) = delete;
  ~CatalogConnection();

  sqlite3* handle() const { return db_; }
  // Runs statements without parameters (several, separated by ";").
  Status exec(const char* sql);
  // A statement from this connection's cache, reset and with its bindings cleared.
  Result<CatalogStatement*> cached(const char* sql);
  // Closes this connection when it is released instead of pooling it (one
  // that holds temporary tables or settings of its own, or met a damaged file).
  void keep_out_of_pool() { pool_file_.clear(); }

 private:
  friend Result<CatalogConnection> lease_catalog_file(const std::filesystem::path& path);
  friend Result<CatalogStatement> prepare_statement(CatalogConnection& db, std::string_view sql);
  void close();
  bool can_return_to_pool();
  sqlite3* db_ = nullptr;
  std::map<std::string, std::unique_ptr<CatalogStatement>, std::less<>> cache_;
  // The statements of its own (`prepare_statement`) still held, on a pooled one.
  std::shared_ptr<std::atomic<int>> standalone_;
  std::string pool_file_;  // set while leased from the pool of that file
  uint64_t device_ = 0, inode_ = 0;
};

// Opens `path` read-write and create, URI names, no mutex, 5 s busy timeout;
// a write-ahead log is cut back to `kCatalogLogKeptBytes` whenever it
// starts over.
inline constexpr int64_t kCatalogLogKeptBytes = int64_t{16} << 20;
Result<CatalogConnection> open_catalog_file(const std::filesystem::path& path);
// After a large change (a full run): the write-ahead log written into the
// database and emptied, so its pages do not stay on the disk beside it. Only
// a saving of space: a log that readers still use is left as it is.
void empty_catalog_log(CatalogConnection& db);
// A connection on `path` from the process's pool of idle connections on it
// (its prepared statements kept), or a new one when none is idle; released,
// it goes back, outside any transaction and with its statements reset. An
// idle connection is used again only while the file at `path` is the one it
// opened (same device and inode): one on a file replaced or moved aside is
// closed without touching the files now at its path.
Result<CatalogConnection> lease_catalog_file(const std::filesystem::path& path);
// Closes the idle connections on the files at or below `folder` (a removed space).
void drop_pooled_catalog_connections(const std::filesystem::path& folder);
// How many times this process opened `path` (a test hook).
uint64_t catalog_file_open_count(const std::filesystem::path& path);

// A prepared statement. A cached one belongs to its connection; a standalone
// one (from `prepare`) is finalized when destroyed.
class CatalogStatement {
 public:
  friend Result<CatalogStatement> prepare_statement(CatalogConnection& db, std::string_view sql);
  CatalogStatement(sqlite3* db, sqlite3_stmt* stmt, bool owned) : db_(db), stmt_(stmt), owned_(owned) {}
  CatalogStatement(CatalogStatement&& other) noexcept;
  CatalogStatement(const CatalogStatement&) = delete;
  CatalogStatement& operator=(const CatalogStatement&) = delete;
  ~CatalogStatement();

  // Bindings by position, from 1.
  CatalogStatement& bind(int index, std::string_view text);
  CatalogStatement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  CatalogStatement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  CatalogStatement& bind(int index, const std::optional<std::string>& text);
  CatalogStatement& bind(int index, int64_t value);
  CatalogStatement& bind(int index, const std::optional<int64_t>& value);
  CatalogStatement& bind_double(int index, double value);
  CatalogStatement& bind_double(int index, const std::optional<double>& value);
  CatalogStatement& bind_null(int index);

  // True with a row, false when done; a failure gives SQLite's message.
  Result<bool> step();
  // Steps to the end (a write); the first binding error or step error fails.
  Status run();
  void reset();
  // Reset with its bindings cleared.
  void clear();

  // Strict reads of the current row by position: a NULL or another storage
  // class fails with SQLite's column-type message, but an integer reads as a
  // float. The optional forms accept NULL.
  Result<std::string> text(int column) const;
  Result<std::optional<std::string>> optional_text(int column) const;
  Result<int64_t> integer(int column) const;
  Result<std::optional<int64_t>> optional_integer(int column) const;
  Result<double> real(int column) const;
  Result<std::optional<double>> optional_real(int column) const;
  bool is_null(int column) const;

 private:
  Status bind_status(int code);
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  bool owned_;
  int bind_error_ = 0;
  std::shared_ptr<std::atomic<int>> held_;  // the count of its pooled connection
};

// A statement of its own (finalized with the returned value).
Result<CatalogStatement> prepare_statement(CatalogConnection& db, std::string_view sql);

// "BEGIN IMMEDIATE" now; "ROLLBACK" when destroyed without `commit`.
class CatalogTransaction {
 public:
  static Result<CatalogTransaction> begin(CatalogConnection& db);
  CatalogTransaction(CatalogTransaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  CatalogTransaction(const CatalogTransaction&) = delete;
  ~CatalogTransaction();
  Status commit();

 private:
  explicit CatalogTransaction(CatalogConnection* db) : db_(db) {}
  CatalogConnection* db_;
};

// `statements()` inside one "BEGIN IMMEDIATE" transaction of `db`, committed
// when they succeed, rolled back otherwise.
template <class Fn>
Status in_transaction(CatalogConnection& db, Fn&& statements) {
  ZARVO_TRY_ASSIGN(CatalogTransaction transaction, CatalogTransaction::begin(db));
  ZARVO_TRY_STATUS(statements());
  return transaction.commit();
}

// Reads the first column of a one-row statement as a 64-bit integer.
Result<int64_t> query_count(CatalogConnection& db, const char* sql);

}  // namespace zarvo
