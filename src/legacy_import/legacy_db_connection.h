// A read-only connection to the earlier product's database that never
// changes the file or its folder. A database with a write-ahead log, its
// shared-memory index or a rollback journal beside it is read from a private
// copy instead: even a read-only connection would write the "-shm" file next
// to the original, and could not replay a journal left by a crash.
//
// A database from outside may be hostile: only a regular file (or a link to
// one) is opened, and every connection reads within limits: a time budget
// that the database library checks while it works (a view over an endless
// query ends with "legacy database took too long"), and caps on the rows and
// bytes of row text that all reads through the connection take in together.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/result.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

inline constexpr const char* kLegacyTooSlowText = "legacy database took too long";

// What the reads through one connection may spend together.
struct LegacyReadLimits {
  std::chrono::milliseconds time_budget{std::chrono::minutes(2)};
  uint64_t max_rows = 2'000'000;
  uint64_t max_bytes = uint64_t{1} << 30;
};

// The limits of one whole import, and of counting a candidate's rows while
// detecting (a time budget of one second). The environment's
// ZARVO_LEGACY_DB_TIME_BUDGET_MS, when it holds a positive number, replaces
// both time budgets (tests shorten them with it).
LegacyReadLimits legacy_import_limits();
LegacyReadLimits legacy_detection_limits();

// What the reads through one connection took against its limits.
struct LegacyReadBudget {
  LegacyReadLimits limits;
  std::chrono::steady_clock::time_point deadline;
  bool out_of_time = false;  // the database library was stopped at the deadline
  uint64_t rows = 0;
  uint64_t bytes = 0;
};

// The earlier product's database, open for reading: the connection, the
// budget its reads share, and the private copy it reads (when one was
// made), removed once the connection is closed.
struct LegacyDatabase {
  LegacyDatabase() = default;
  LegacyDatabase(const LegacyDatabase&) = delete;
  LegacyDatabase& operator=(const LegacyDatabase&) = delete;
  ~LegacyDatabase();

  SqliteConnection db;
  LegacyReadBudget budget;
  std::filesystem::path snapshot_dir;  // the 0700 copy folder, or empty
};

// Counts one row of `bytes` bytes against the caps; the error names the cap
// that was passed.
Status take_legacy_row(LegacyDatabase& database, uint64_t bytes);
// The error for a failed call of the database library: the time budget's
// text once it ran out, else the library's own message.
Error legacy_read_failure(const LegacyDatabase& database);

// Opens the file read-only ("mode=ro", never created). With a "-wal", "-shm"
// or "-journal" file beside it, or a header that says write-ahead logging,
// the database and its log are copied into a new 0700 temporary folder and
// the copy is opened. A path that is no regular file (nor a link to one)
// fails with "<path> is not a regular file" before anything opens it; other
// errors are the database library's texts (or the I/O error's text of the
// copy). The time budget starts here.
Result<std::unique_ptr<LegacyDatabase>> open_legacy_db(const std::filesystem::path& path,
                                                       const LegacyReadLimits& limits = legacy_import_limits());

}  // namespace zarvo
