// The full-text memory index: "index.sqlite" in the memory folder, a derived
// copy of the store's memories (a plain table and an FTS5 table) replaced
// whole whenever its row count or snapshot fingerprint no longer matches; a
// change of one memory rewrites only that memory's rows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "helpers/sqlite_statement.h"
#include "memory/memory_search.h"
#include "records/memory_records.h"

namespace zarvo {

struct AppState;
struct MemorySnapshot;

inline constexpr std::string_view kMemoryIndexSchemaVersion = "memory-index-v1";
inline constexpr std::string_view kMemoryRetrievalEngine = "sqlite-fts5-bm25";

// The index file's name in a space's memory folder.
inline constexpr std::string_view kMemoryIndexFileName = "index.sqlite";

// Opens (creating and upgrading) the index file at `path` (its folder must be
// there, and is held as it really lies): WAL, synchronous
// NORMAL, a 5,000 ms busy timeout, and the schema steps by the file's
// user_version (the three tables, the upgrade columns and the schema
// version row). The connection is the one operation's; given back, it is
// kept by the process for the next operation on the same file (while that
// file is still the one at the path). The file is opened beneath its folder
// held; a link in its place is refused with the reason and left as it is.
Result<SqliteConnection> open_memory_index_at(const std::filesystem::path& path);
// The same for the active space's "index.sqlite".
Result<SqliteConnection> open_memory_index(AppState& state);

// Adds the column to memory_records_index unless it is there already.
Status ensure_memory_index_column(SqliteConnection& db, std::string_view column, std::string_view declaration);

// The memories' sorted snapshot lines hashed with SipHash-1-3 (zero keys):
// 16 lower-case hex digits.
std::string memory_snapshot_fingerprint(const std::vector<UserMemoryRecord>& memories);

// ASCII letters lower-cased, ASCII digits and U+4E00..U+9FFF kept, every
// other character a separator; words joined by one space.
std::string normalize_search_text(std::string_view text);
// The pairs of neighbouring U+4E00..U+9FFF characters of one word.
std::vector<std::string> cjk_bigrams(std::string_view word);

// Replaces the index rows with these memories in one transaction; a failure
// rolls back and keeps the previous rows and fingerprint.
Status rebuild_memory_index_at(const std::filesystem::path& path, const std::vector<UserMemoryRecord>& memories);
Status rebuild_memory_index(AppState& state, const std::vector<UserMemoryRecord>& memories);
// Rebuilds from a fresh copy of the store's memories.
Status sync_memory_index(AppState& state);
// Brings the rows of these memories to the store's memories with their ids
// (a row goes when none has it): the cost of those rows. The fingerprint of
// the set as it then is, which hashes every memory, is written once the
// changes fall quiet, or before a freshness check or the status reads it. Rebuilds whole when this process holds no
// record of the file's rows, when the file's fingerprint is not the one this
// process last wrote (another writer changed it) or when two memories share
// one of the ids. With no ids, a file as this process left it is left as it
// is.
Status update_memory_index(AppState& state, const std::vector<std::string>& ids);
// Rebuilds only when the row count or the fingerprint differs from `memories`.
Status ensure_memory_index_fresh(AppState& state, const std::vector<UserMemoryRecord>& memories);
// The same with the snapshot's kept fingerprint.
Status ensure_memory_index_fresh_from(AppState& state, const MemorySnapshot& snapshot);

// One ranked candidate of the index; its only lane is "bm25".
struct MemoryIndexHit {
  std::string id;
  std::vector<std::string> lanes;
  double score = 0;
  double bm25_score = 0;
};

// The query's words and their bigrams, sorted, unique, each in double quotes,
// joined by " OR "; empty when the query has no word.
std::string memory_match_expression(std::string_view query);
// The rows asked of the index: the limit (0 counts 1), or with a filter five
// times it within 10..250.
size_t memory_candidate_limit(const MemoryQuery& query);
// A bm25 rank as a display score: negative ranks scaled by 10^6 up to 12,
// others 6 / (r + 1) up to 6, not finite 0.
double bm25_display_score(double rank);
// The ranked hits whose memory exists and passes the query's filter, at most
// its limit; no query word gives none without opening the index.
Result<std::vector<MemoryIndexHit>> search_memory_index(AppState& state, const MemoryQuery& query);

// The status object of "memory:diagnostics"; never rebuilds.
Result<Json> memory_index_status(AppState& state);

}  // namespace zarvo
