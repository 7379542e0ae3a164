// Opening the earlier product's database without writing beside it.
#include "legacy_import/legacy_db_connection.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <system_error>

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

}  // namespace

LegacyDbConnection::~LegacyDbConnection() {
  if (db_) sqlite3_close_v2(db_);
  if (!snapshot_dir_.empty()) {
    std::error_code ec;
    fs::remove_all(snapshot_dir_, ec);
  }
}

Result<std::unique_ptr<LegacyDbConnection>> open_legacy_db(const fs::path& path) {
  auto connection = std::make_unique<LegacyDbConnection>();
  std::string target;
  int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
  if (needs_snapshot(path)) {
    ZARVO_TRY_ASSIGN(connection->snapshot_dir_, make_snapshot_dir());
    fs::path copy = connection->snapshot_dir_ / "legacy.db";
    ZARVO_TRY_STATUS(copy_file_into(path, copy));
    // The shared-memory index is rebuilt from the log; the logs are copied.
    for (const char* suffix : {"-wal", "-journal"}) {
      fs::path side(path.string() + suffix);
      if (entry_exists(side)) ZARVO_TRY_STATUS(copy_file_into(side, fs::path(copy.string() + suffix)));
    }
    // The copy is ours: a log is replayed into it like any database's.
    target = copy.string();
    flags = SQLITE_OPEN_READWRITE;
  } else {
    target = read_only_uri(path);
  }
  int rc = sqlite3_open_v2(target.c_str(), &connection->db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = connection->db_ ? sqlite3_errmsg(connection->db_) : sqlite3_errstr(rc);
    return Error{text};
  }
  return connection;
}

}  // namespace zarvo
