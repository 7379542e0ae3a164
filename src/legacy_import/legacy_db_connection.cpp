// Opening the earlier product's database without writing beside it.
#include "legacy_import/legacy_db_connection.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#include "core/environment_knobs.h"
#include "core/paths.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// Byte 18 and 19 of the header are the read and write format versions; 2
// means write-ahead logging.
bool header_says_wal(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char header[20] = {};
  if (!in.read(header, sizeof header)) return false;
  return header[18] == 2 || header[19] == 2;
}

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// The files beside a database that a connection would read or write.
constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

// A log or index beside the file, or a header that asks for one: a
// read-only connection could neither replay a rollback journal nor leave the
// shared-memory index alone.
bool needs_snapshot(const fs::path& path) {
  for (const char* suffix : kSideFiles)
    if (entry_exists(fs::path(path.string() + suffix))) return true;
  return header_says_wal(path);
}

// "file:" URI of a path: the characters the URI form gives a meaning escaped.
std::string read_only_uri(const fs::path& path) {
  std::string uri = "file:";
  for (char c : path.string()) {
    if (c == '%' || c == '?' || c == '#') {
      static const char* hex = "0123456789ABCDEF";
      uri += '%';
      uri += hex[(static_cast<unsigned char>(c) >> 4) & 0xF];
      uri += hex[static_cast<unsigned char>(c) & 0xF];
    } else {
      uri += c;
    }
  }
  return uri + "?mode=ro";
}

Result<fs::path> make_snapshot_dir() {
  const char* tmp = std::getenv("TMPDIR");
  fs::path base = tmp && *tmp ? fs::path(tmp) : fs::path("/tmp");
  std::string pattern = (base / "zarvo-legacy-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return Error{errno_error_text(errno)};
  return fs::path(pattern);
}

Status copy_file_into(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return Error{io_error_text(ec)};
  return ok_status();
}

// The path itself, or what its links lead to, must be a regular file: opening
// a named pipe would wait for a writer that never comes.
Status check_regular_file(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Error{errno_error_text(errno)};
  if (!S_ISREG(info.st_mode)) return Error{path.string() + " is not a regular file"};
  return ok_status();
}

std::chrono::milliseconds time_budget_from_environment(std::chrono::milliseconds fallback) {
  return milliseconds_from_environment("ZARVO_LEGACY_DB_TIME_BUDGET_MS").value_or(fallback);
}

// How many virtual machine steps pass between two looks at the clock.
constexpr int kStepsPerDeadlineCheck = 1000;

}  // namespace

LegacyReadLimits legacy_import_limits() {
  LegacyReadLimits limits;
  limits.time_budget = time_budget_from_environment(limits.time_budget);
  return limits;
}

LegacyReadLimits legacy_detection_limits() {
  LegacyReadLimits limits;
  limits.time_budget = time_budget_from_environment(std::chrono::seconds(1));
  return limits;
}

namespace {

// The database library's progress check: non-zero (stop) once the budget's
// time ran out.
int check_deadline(void* context) {
  auto* budget = static_cast<LegacyReadBudget*>(context);
  if (std::chrono::steady_clock::now() < budget->deadline) return 0;
  budget->out_of_time = true;
  return 1;
}

}  // namespace

Status take_legacy_row(LegacyDatabase& database, uint64_t bytes) {
  LegacyReadBudget& budget = database.budget;
  ++budget.rows;
  budget.bytes += bytes;
  if (budget.rows > budget.limits.max_rows)
    return Error{"legacy database holds more than the " + std::to_string(budget.limits.max_rows) +
                 " rows one import may read"};
  if (budget.bytes > budget.limits.max_bytes)
    return Error{"legacy database holds more than the " + std::to_string(budget.limits.max_bytes) +
                 " bytes one import may read"};
  return ok_status();
}

Error legacy_read_failure(const LegacyDatabase& database) {
  if (database.budget.out_of_time) return Error{kLegacyTooSlowText, ErrorKind::TimedOut};
  return Error{database.db.is_open() ? database.db.last_error_text() : "legacy database is not open"};
}

LegacyDatabase::~LegacyDatabase() {
  db = SqliteConnection();
  if (!snapshot_dir.empty()) {
    std::error_code ec;
    fs::remove_all(snapshot_dir, ec);
  }
}

Result<std::unique_ptr<LegacyDatabase>> open_legacy_db(const fs::path& path, const LegacyReadLimits& limits) {
  ZARVO_TRY_STATUS(check_regular_file(path));
  auto connection = std::make_unique<LegacyDatabase>();
  connection->budget.limits = limits;
  connection->budget.deadline = std::chrono::steady_clock::now() + limits.time_budget;
  std::string target;
  SqliteFileSetup setup{.read_only = true, .uri = true};
  if (needs_snapshot(path)) {
    ZARVO_TRY_ASSIGN(connection->snapshot_dir, make_snapshot_dir());
    fs::path copy = connection->snapshot_dir / "legacy.db";
    ZARVO_TRY_STATUS(copy_file_into(path, copy));
    // The shared-memory index is rebuilt from the log; the logs are copied.
    for (const char* suffix : {"-wal", "-journal"}) {
      fs::path side(path.string() + suffix);
      if (!entry_exists(side)) continue;
      ZARVO_TRY_STATUS(check_regular_file(side));
      ZARVO_TRY_STATUS(copy_file_into(side, fs::path(copy.string() + suffix)));
    }
    // The copy is ours: a log is replayed into it like any database's.
    target = copy.string();
    setup = SqliteFileSetup{};
  } else {
    target = read_only_uri(path);
  }
  ZARVO_TRY_ASSIGN(connection->db, open_database_file(target, setup));
  set_progress_check(connection->db, kStepsPerDeadlineCheck, &check_deadline, &connection->budget);
  return connection;
}

}  // namespace zarvo
