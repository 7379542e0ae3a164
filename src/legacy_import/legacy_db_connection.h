// A read-only connection to the earlier product's database that never
// changes the file or its folder. A database with a write-ahead log, its
// shared-memory index or a rollback journal beside it is read from a private
// copy instead: even a read-only connection would write the "-shm" file next
// to the original, and could not replay a journal left by a crash.
#pragma once

#include <filesystem>
#include <memory>

#include "core/result.h"

struct sqlite3;

namespace zarvo {

class LegacyDbConnection {
 public:
  LegacyDbConnection() = default;
  ~LegacyDbConnection();
  LegacyDbConnection(const LegacyDbConnection&) = delete;
  LegacyDbConnection& operator=(const LegacyDbConnection&) = delete;

  sqlite3* handle() const { return db_; }

 private:
  friend Result<std::unique_ptr<LegacyDbConnection>> open_legacy_db(const std::filesystem::path& path);

  sqlite3* db_ = nullptr;
  // The private snapshot folder (0700), removed when the connection closes.
  std::filesystem::path snapshot_dir_;
};

// Opens the file read-only ("mode=ro", never created). With a "-wal", "-shm"
// or "-journal" file beside it, or a header that says write-ahead logging,
// the database and its log are copied into a new 0700 temporary folder and
// the copy is opened. Errors are the database library's texts (or the I/O
// error's text of the copy).
Result<std::unique_ptr<LegacyDbConnection>> open_legacy_db(const std::filesystem::path& path);

}  // namespace zarvo
