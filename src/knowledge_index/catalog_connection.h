// The knowledge index databases' files over the program's SQLite layer:
// each file's connections kept by the process (a statement cache per
// connection), opened with the catalog's settings; statements and
// transactions are the layer's own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

// Opens `path` read-write and create, URI names, no mutex, 5 s busy timeout,
// commits with synchronous = NORMAL; a write-ahead log is cut back to
// `kCatalogLogKeptBytes` whenever it starts over, and its copy into the
// file is left to a task beside the commits (`request_log_checkpoint`).
inline constexpr int64_t kCatalogLogKeptBytes = kKeptLogBytes;
Result<SqliteConnection> open_catalog_file(const std::filesystem::path& path);
// The same for `file` (one plain name) beneath a held folder: the folder
// reached through its descriptor, the file, its log and its shared memory
// opened with no link followed; a link in place of the file refused with
// the reason. The workspace's index files are opened only so; the forms by
// path serve files outside it (tests, benchmarks).
Result<SqliteConnection> open_catalog_beneath(const HeldFolder& folder, std::string_view file);
// After a large change (a full run): the write-ahead log written into the
// database and emptied, beside the caller, so its pages do not stay on the
// disk beside it. Only a saving of space: a log that readers still use is
// left as it is.
void empty_catalog_log(SqliteConnection& db);
// A connection on `path` from the process's pool of idle connections on it
// (its prepared statements kept), or a new one when none is idle; released,
// it goes back, outside any transaction and with its statements reset. An
// idle connection is used again only while the file at `path` is the one it
// opened (same device and inode): one on a file replaced or moved aside is
// closed without touching the files now at its path.
Result<SqliteConnection> lease_catalog_file(const std::filesystem::path& path);
Result<SqliteConnection> lease_catalog_beneath(const HeldFolder& folder, std::string_view file);
// Closes the idle connections on the files at or below `folder` (a removed space).
void drop_pooled_catalog_connections(const std::filesystem::path& folder);
// How many times this process opened `path` (a test hook).
uint64_t catalog_file_open_count(const std::filesystem::path& path);

// A statement of its own (finalized with the returned value).
Result<SqliteStatement> prepare_statement(SqliteConnection& db, std::string_view sql);

}  // namespace zarvo
