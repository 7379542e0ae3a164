// The memory index database. Every value reaches SQL as a bound parameter;
// each operation has a connection of its own for its whole length, opened
// for it or kept from an earlier operation on the same file.
#include "memory/memory_index.h"


#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "app_state/store_access.h"
#include "core/runtime.h"
#include "core/utf8.h"
#include "helpers/derived_database.h"
#include "helpers/sqlite_connection.h"
#include "helpers/error_text.h"
#include "helpers/text_basics.h"
#include "helpers/siphash13.h"
#include "memory/memory_files.h"
#include "memory/memory_search.h"
#include "memory/memory_snapshot.h"
#include "memory/memory_store.h"

namespace zarvo {

namespace {


// Run at the first open of a file in the process, before its schema steps.
constexpr const char* kFilePragmas =
    "PRAGMA journal_mode = WAL;"
    "PRAGMA synchronous = NORMAL;";

constexpr const char* kTables =
    "CREATE TABLE IF NOT EXISTS memory_records_index ("
    "id TEXT PRIMARY KEY,"
    "content TEXT NOT NULL,"
    "memory_type TEXT NOT NULL,"
    "scope TEXT NOT NULL DEFAULT 'user',"
    "space_id TEXT,"
    "project_id TEXT,"
    "session_id TEXT,"
    "source_json TEXT NOT NULL DEFAULT '{}',"
    "entities_json TEXT NOT NULL DEFAULT '[]',"
    "confidence REAL NOT NULL DEFAULT 0.75,"
    "tags_json TEXT NOT NULL DEFAULT '[]',"
    "status TEXT NOT NULL DEFAULT 'active',"
    "created_at INTEGER NOT NULL,"
    "updated_at INTEGER NOT NULL);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS memory_records_fts USING fts5("
    "id UNINDEXED,"
    "content,"
    "memory_type,"
    "tags,"
    "search_text,"
    "tokenize='unicode61');"
    "CREATE TABLE IF NOT EXISTS memory_index_meta ("
    "key TEXT PRIMARY KEY,"
    "value TEXT NOT NULL);";

struct UpgradeColumn {
  std::string_view name;
  std::string_view declaration;
};

constexpr UpgradeColumn kUpgradeColumns[] = {
    {"scope", "TEXT NOT NULL DEFAULT 'user'"},
    {"space_id", "TEXT"},
    {"project_id", "TEXT"},
    {"session_id", "TEXT"},
    {"source_json", "TEXT NOT NULL DEFAULT '{}'"},
    {"entities_json", "TEXT NOT NULL DEFAULT '[]'"},
    {"confidence", "REAL NOT NULL DEFAULT 0.75"},
};

// Runs one statement (kept by the connection) with text parameters to its end.
Status run(SqliteConnection& db, std::string_view sql, std::initializer_list<std::string_view> params = {}) {
  ZARVO_TRY_ASSIGN(BorrowedStatement s, BorrowedStatement::borrow(db, sql));
  int i = 1;
  for (std::string_view p : params) s->bind(i++, p);
  return s->run();
}

Result<int64_t> row_count(SqliteConnection& db) { return query_count(db, "SELECT COUNT(*) FROM memory_records_index"); }

// The text the one-parameter query finds for `key`, or the empty text when
// there is no row or it cannot be read.
std::string text_for_key(SqliteConnection& db, std::string_view sql, std::string_view key) {
  auto s = BorrowedStatement::borrow(db, sql);
  if (!s.ok()) return "";
  (*s)->bind(1, key);
  Result<bool> row = (*s)->step();
  if (!row.ok() || !*row) return "";
  return std::string((*s)->lenient_text_view(0).value_or(std::string_view()));
}

// The full-text table's setting as stored, or the empty text when it keeps
// the default.
std::string fts_setting(SqliteConnection& db, std::string_view key) {
  return text_for_key(db, "SELECT v FROM memory_records_fts_config WHERE k = ?1", key);
}

// The meta value, or the empty text when the row is missing or unreadable.
std::string meta_value(SqliteConnection& db, std::string_view key) {
  return text_for_key(db, "SELECT value FROM memory_index_meta WHERE key = ?1", key);
}

// The column names of memory_records_index.
Result<std::vector<std::string>> index_columns(SqliteConnection& db) {
  ZARVO_TRY_ASSIGN(BorrowedStatement info, BorrowedStatement::borrow(db, "PRAGMA table_info(memory_records_index)"));
  std::vector<std::string> names;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, info->step());
    if (!row) return names;
    if (auto name = info->lenient_text_view(1)) names.emplace_back(*name);
  }
}

bool in_cjk_range(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

// The character at `pos` (U+FFFD for a stray byte), moving `pos` past it.
char32_t next_char(std::string_view text, size_t& pos) {
  char32_t c = 0xFFFD;
  size_t length = utf8_decode_at(text, pos, c);
  pos += length == 0 ? 1 : length;
  return c;
}

std::string joined(const std::vector<std::string>& parts) { return join_texts(parts, " "); }

std::string search_text(const UserMemoryRecord& m) {
  const std::string combined = join_texts({m.content, m.type, m.scope.value_or("user"), m.project_id.value_or(""),
                                           m.session_id.value_or(""), joined(m.tags), joined(m.entities)},
                                          " ");
  const std::string normalized = normalize_search_text(combined);
  std::vector<std::string> bigrams;
  size_t start = 0;
  while (start <= normalized.size()) {
    size_t space = normalized.find(' ', start);
    if (space == std::string::npos) space = normalized.size();
    for (auto& pair : cjk_bigrams(std::string_view(normalized).substr(start, space - start)))
      bigrams.push_back(std::move(pair));
    start = space + 1;
  }
  return combined + " " + normalized + " " + joined(bigrams);
}

// An index file beneath its folder held open: the file, its log and its
// shared-memory file reached through the folder's descriptor, a link in
// place of any of them refused. The process keeps what it knows of the file
// by `key()`, the file's path as its folder is known.
struct IndexFile {
  HeldFolder folder;
  std::string name;
  std::string key() const { return folder.shown(name).lexically_normal().string(); }
};

// The active space's index file, beneath its memory folder held (a link in
// place of the folder refused).
Result<IndexFile> index_file(AppState& state) {
  ZARVO_TRY_ASSIGN(MemorySpaceTarget target, with_store(state, memory_space_target));
  ZARVO_TRY_ASSIGN(HeldFolder folder, held_memory_dir_of(target));
  return IndexFile{std::move(folder), std::string(kMemoryIndexFileName)};
}

// The file at `path`, its folder (which must be there) held as it really
// lies.
Result<IndexFile> index_file_at(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path folder =
      std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec).parent_path(), ec);
  if (ec) return Error{io_error_message(ec)};
  ZARVO_TRY_ASSIGN(HeldFolder held, HeldFolder::open_real(folder));
  return IndexFile{std::move(held), path.filename().string()};
}

void bind_index_row(SqliteStatement& row, const UserMemoryRecord& m) {
  row.clear();
  row.bind(1, std::string_view(m.id));
  row.bind(2, std::string_view(m.content));
  row.bind(3, std::string_view(m.type));
  row.bind(4, std::string_view(m.scope.value_or("user")));
  row.bind(5, m.space_id);
  row.bind(6, m.project_id);
  row.bind(7, m.session_id);
  row.bind(8, std::string_view(json_compact_text(m.source.value_or(Json{{"kind", "legacy"}}))));
  row.bind(9, std::string_view(json_compact_text(Json(m.entities))));
  row.bind_double(10, m.confidence.value_or(0.75));
  row.bind(11, std::string_view(json_compact_text(Json(m.tags))));
  row.bind(12, std::string_view(m.status.value_or("active")));
  row.bind(13, m.created_at);
  row.bind(14, m.updated_at.value_or(m.created_at));
}

// The full-text columns from ?1 (the id) to ?5.
void bind_fts_row(SqliteStatement& fts, const UserMemoryRecord& m) {
  fts.clear();
  fts.bind(1, std::string_view(m.id));
  fts.bind(2, std::string_view(m.content));
  fts.bind(3, std::string_view(m.type));
  fts.bind(4, std::string_view(joined(m.tags) + " " + joined(m.entities)));
  fts.bind(5, std::string_view(search_text(m)));
}

constexpr const char* kInsertIndexRow =
    "INSERT OR REPLACE INTO memory_records_index ("
    "id, content, memory_type, scope, space_id, project_id, session_id,"
    "source_json, entities_json, confidence, tags_json, status, created_at, updated_at"
    ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";
constexpr const char* kInsertFtsRow =
    "INSERT INTO memory_records_fts ("
    "id, content, memory_type, tags, search_text"
    ") VALUES (?1, ?2, ?3, ?4, ?5)";

Status write_fingerprint(SqliteConnection& db, const std::string& fingerprint) {
  return run(db, "INSERT OR REPLACE INTO memory_index_meta (key, value) VALUES ('snapshotFingerprint', ?1)",
             {fingerprint});
}

// Writes every row; `fts_rowids` gets the full-text row of each memory, in
// order.
Status write_rows(SqliteConnection& db, const std::vector<UserMemoryRecord>& memories, const std::string& fingerprint,
                  std::vector<int64_t>& fts_rowids) {
  ZARVO_TRY_STATUS(run(db, "DELETE FROM memory_records_index"));
  ZARVO_TRY_STATUS(run(db, "DELETE FROM memory_records_fts"));
  ZARVO_TRY_ASSIGN(BorrowedStatement row, BorrowedStatement::borrow(db, kInsertIndexRow));
  ZARVO_TRY_ASSIGN(BorrowedStatement fts, BorrowedStatement::borrow(db, kInsertFtsRow));
  fts_rowids.clear();
  fts_rowids.reserve(memories.size());
  for (const auto& m : memories) {
    bind_index_row(*row, m);
    ZARVO_TRY_STATUS(row->run());
    bind_fts_row(*fts, m);
    ZARVO_TRY_STATUS(fts->run());
    fts_rowids.push_back(db.last_insert_rowid());
  }
  // One piece for the whole set: with no merging in the writes, the pieces
  // a long write leaves would otherwise stay for the next changes to merge.
  ZARVO_TRY_STATUS(run(db, "INSERT INTO memory_records_fts(memory_records_fts) VALUES('optimize')"));
  return write_fingerprint(db, fingerprint);
}

}  // namespace

Status ensure_memory_index_column(SqliteConnection& db, std::string_view column, std::string_view declaration) {
  ZARVO_TRY_ASSIGN(std::vector<std::string> columns, index_columns(db));
  if (std::find(columns.begin(), columns.end(), column) != columns.end()) return {};
  // Column names and declarations come from this file's constant table only.
  return db.exec("ALTER TABLE memory_records_index ADD COLUMN " + std::string(column) + " " + std::string(declaration));
}

namespace {

// Whether the last schema step on this thread failed on a file SQLite finds
// no database or damaged.
thread_local bool last_open_found_damage = false;

bool lacks_upgrade_column(const std::vector<std::string>& columns) {
  for (const auto& column : kUpgradeColumns)
    if (std::find(columns.begin(), columns.end(), column.name) == columns.end()) return true;
  return false;
}

// The index as this build keeps it: the tables, the columns an older index
// lacks, the full-text table's own merging off and the schema version row.
// An index from before its version was kept may hold any of them already,
// so each is made only where it is missing.
Status make_index_current(SqliteConnection& db) {
  ZARVO_TRY_STATUS(db.exec(kTables));
  ZARVO_TRY_ASSIGN(std::vector<std::string> columns, index_columns(db));
  if (lacks_upgrade_column(columns))
    for (const auto& column : kUpgradeColumns)
      ZARVO_TRY_STATUS(ensure_memory_index_column(db, column.name, column.declaration));
  // The full-text table never merges its pieces in a change's own write
  // (at 100k memories that merge made one add in a dozen wait 10 ms); the
  // quiet-time job merges them (merge_some_pieces).
  if (fts_setting(db, "automerge") != "0")
    ZARVO_TRY_STATUS(run(db, "INSERT INTO memory_records_fts(memory_records_fts, rank) VALUES('automerge', 0)"));
  if (meta_value(db, "schemaVersion") != kMemoryIndexSchemaVersion)
    ZARVO_TRY_STATUS(run(db, "INSERT OR REPLACE INTO memory_index_meta (key, value) VALUES ('schemaVersion', ?1)",
                         {kMemoryIndexSchemaVersion}));
  return {};
}

// The step's damage is read before its transaction rolls back (which
// clears the connection's last failure).
Status first_index_step(SqliteConnection& db) {
  Status made = make_index_current(db);
  if (!made.ok() && database_is_damaged(db)) last_open_found_damage = true;
  return made;
}

// The schema steps by the file's user_version; an index made before it was
// kept is at 0 and runs them all. Each runs in its own immediate
// transaction: opens that come together on an older index (the start-up's
// warm-up and the first request, or another process) upgrade it once. An
// index already current reads its version and writes nothing (a search
// never waits for a writer).
Status prepare_index(SqliteConnection& db) {
  static const std::array<SqliteSchemaStep, 1> steps{first_index_step};
  ZARVO_TRY_STATUS(db.exec(kFilePragmas));
  return run_schema_steps(db, steps);
}

// A connection on the file, brought up to date at its first open in the
// process (and kept by the process between operations: opening one reads
// the schema, and its page cache starts cold, which would cost a search
// more than the search itself). `damaged` tells whether a failure was
// SQLite's finding that the file is no database or is damaged.
Result<SqliteConnection> open_new_connection(const IndexFile& file, bool& damaged) {
  // Reading the file through a mapping spares copying each page into a
  // cache of the connection's own.
  static const SqliteFileSetup setup{
      .connection_sql = "PRAGMA mmap_size = 268435456;",
      .migrate =
          [](SqliteConnection& db) {
            Status prepared = prepare_index(db);
            if (!prepared.ok() && database_is_damaged(db)) last_open_found_damage = true;
            return prepared;
          },
  };
  last_open_found_damage = false;
  auto opened = lease_database_beneath(file.folder, file.name, setup);
  damaged = !opened.ok() && last_open_found_damage;
  return opened;
}

}  // namespace

// The index is derived from the store's memories: a file that cannot be one,
// or that SQLite finds damaged, is moved aside and a new one made, which the
// next freshness check fills.
namespace {

Result<SqliteConnection> open_index(const IndexFile& file) {
  ZARVO_TRY_STATUS(set_aside_unopenable_database(file.folder, file.name));
  bool damaged = false;
  auto opened = open_new_connection(file, damaged);
  if (opened.ok() || !damaged) return opened;
  ZARVO_TRY_STATUS(move_database_aside(file.folder, file.name));
  return open_new_connection(file, damaged);
}

}  // namespace

Result<SqliteConnection> open_memory_index_at(const std::filesystem::path& path) {
  ZARVO_TRY_ASSIGN(IndexFile file, index_file_at(path));
  return open_index(file);
}

Result<SqliteConnection> open_memory_index(AppState& state) {
  ZARVO_TRY_ASSIGN(IndexFile file, index_file(state));
  return open_index(file);
}

std::string memory_snapshot_fingerprint(const std::vector<UserMemoryRecord>& memories) {
  std::vector<std::string> lines = memory_snapshot_lines(memories);
  std::sort(lines.begin(), lines.end());
  SipHash13 hasher;
  hasher.write_u64_le(lines.size());
  for (const auto& line : lines) {
    hasher.write(line);
    hasher.write("\xFF");
  }
  return hasher.finish_hex();
}

namespace {

// Per ASCII byte: the byte it is kept as (lowered), or 0 for one that only
// separates words.
constexpr std::array<char, 128> kAsciiSearchChars = [] {
  std::array<char, 128> chars{};
  for (int c = '0'; c <= '9'; ++c) chars[c] = static_cast<char>(c);
  for (int c = 'a'; c <= 'z'; ++c) chars[c] = static_cast<char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) chars[c] = static_cast<char>(c + 32);
  return chars;
}();

}  // namespace

// The text is never longer than its source (a space stands for at least one
// dropped byte), so it is written straight into a buffer of that size.
std::string normalize_search_text(std::string_view text) {
  std::string out(text.size(), '\0');
  char* const begin = out.data();
  char* end = begin;
  bool pending_space = false;
  size_t pos = 0;
  while (pos < text.size()) {
    // An ASCII byte is its own character: tested and lowered from the
    // table, without decoding.
    if (const auto byte = static_cast<unsigned char>(text[pos]); byte < 0x80) {
      ++pos;
      const char kept = kAsciiSearchChars[byte];
      if (kept == 0) {
        pending_space = true;
        continue;
      }
      if (pending_space && end != begin) *end++ = ' ';
      pending_space = false;
      *end++ = kept;
      continue;
    }
    size_t start = pos;
    char32_t c = next_char(text, pos);
    if (!in_cjk_range(c)) {
      pending_space = true;
      continue;
    }
    if (pending_space && end != begin) *end++ = ' ';
    pending_space = false;
    end = std::copy_n(text.data() + start, pos - start, end);
  }
  out.resize(static_cast<size_t>(end - begin));
  return out;
}

std::vector<std::string> cjk_bigrams(std::string_view word) {
  std::vector<std::pair<char32_t, std::string_view>> chars;
  size_t pos = 0;
  while (pos < word.size()) {
    size_t start = pos;
    char32_t c = next_char(word, pos);
    chars.emplace_back(c, word.substr(start, pos - start));
  }
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < chars.size(); ++i)
    if (in_cjk_range(chars[i].first) && in_cjk_range(chars[i + 1].first))
      out.push_back(std::string(chars[i].second) + std::string(chars[i + 1].second));
  return out;
}

namespace {

// What this process last wrote into an index file: the set's fingerprint as
// stored there and, per memory, its snapshot line (its own fingerprint) and
// its full-text row. While the stored fingerprint is still this one, no other
// writer changed the file, and a change of a few memories rewrites only their
// rows and hashes the kept lines anew.
struct IndexedMemory {
  std::string line;
  int64_t fts_rowid = 0;
};

struct IndexedSet {
  // The fingerprint the file stores: this set's, unless `fingerprint_pending`.
  std::string fingerprint;
  // The file's rows are this set's but the fingerprint it stores is still
  // that of an earlier set: this set's own is hashed (over every line) off
  // the change's path, once changes fall quiet, or by whoever reads the
  // stored fingerprint first (settle_fingerprint_locked).
  bool fingerprint_pending = false;
  // The file the set is kept for.
  IndexFile file;
  // Node-based, so the pointers of `sorted` stay valid.
  std::unordered_map<std::string, IndexedMemory> by_id;
  // The lines in the order the fingerprint hashes them.
  std::vector<const std::string*> sorted;
};

// Every index write of this process, rebuild or update, runs under it; taken
// before the store lock, never inside it. Never destroyed: a fingerprint
// written off a change's path may still run while the process exits.
std::mutex& index_writer() {
  static auto* lock = new std::mutex;
  return *lock;
}

// Files whose set is kept (guarded by index_writer()); the set written
// longest ago goes first.
constexpr size_t kKeptSets = 4;
std::deque<std::pair<std::string, std::unique_ptr<IndexedSet>>>& kept_sets() {
  static auto* sets = new std::deque<std::pair<std::string, std::unique_ptr<IndexedSet>>>;
  return *sets;
}

std::unique_ptr<IndexedSet> take_kept_set(const std::string& file) {
  for (auto it = kept_sets().begin(); it != kept_sets().end(); ++it)
    if (it->first == file) {
      std::unique_ptr<IndexedSet> out = std::move(it->second);
      kept_sets().erase(it);
      return out;
    }
  return nullptr;
}

void keep_set(const std::string& file, std::unique_ptr<IndexedSet> set) {
  (void)take_kept_set(file);
  kept_sets().emplace_back(file, std::move(set));
  if (kept_sets().size() > kKeptSets) kept_sets().pop_front();
}

bool line_before(const std::string* a, const std::string* b) { return *a < *b; }

// The set's fingerprint, as memory_snapshot_fingerprint gives it.
// The lines live apart (one per memory), so each is asked for from memory
// a few lines ahead of the hash: the walk then costs the hashing of the
// bytes rather than a wait for every line.
std::string set_fingerprint(const IndexedSet& set) {
  constexpr size_t kLineAhead = 16;
  constexpr size_t kBytesAhead = 8;
  const std::vector<const std::string*>& lines = set.sorted;
  SipHash13 hasher;
  hasher.write_u64_le(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i + kLineAhead < lines.size()) __builtin_prefetch(lines[i + kLineAhead]);
    if (i + kBytesAhead < lines.size()) __builtin_prefetch(lines[i + kBytesAhead]->data());
    hasher.write(*lines[i]);
    hasher.write("\xFF");
  }
  return hasher.finish_hex();
}

void insert_sorted(IndexedSet& set, const std::string* line) {
  set.sorted.insert(std::upper_bound(set.sorted.begin(), set.sorted.end(), line, line_before), line);
}

void erase_sorted(IndexedSet& set, const std::string* line) {
  auto [from, to] = std::equal_range(set.sorted.begin(), set.sorted.end(), line, line_before);
  auto at = std::find(from, to, line);
  if (at != to) set.sorted.erase(at);
}

// The kept set of memories just written whole; none when two share an id
// (their rows cannot be told apart by it, so every change rebuilds).
std::unique_ptr<IndexedSet> indexed_set_of(const std::vector<UserMemoryRecord>& memories,
                                           const std::vector<int64_t>& fts_rowids, const std::string& fingerprint) {
  auto set = std::make_unique<IndexedSet>();
  set->fingerprint = fingerprint;
  set->by_id.reserve(memories.size());
  std::vector<std::string> lines = memory_snapshot_lines(memories);
  for (size_t i = 0; i < memories.size(); ++i) {
    auto [it, fresh] = set->by_id.try_emplace(memories[i].id, IndexedMemory{std::move(lines[i]), fts_rowids[i]});
    if (!fresh) return nullptr;
  }
  set->sorted.reserve(memories.size() + memories.size() / 16 + 16);
  for (const auto& [id, memory] : set->by_id) set->sorted.push_back(&memory.line);
  std::sort(set->sorted.begin(), set->sorted.end(), line_before);
  return set;
}

// Replaces the rows with these memories; the caller holds index_writer().
Status rebuild_locked(const IndexFile& file, const std::vector<UserMemoryRecord>& memories,
                      const std::string& fingerprint) {
  const std::string key = file.key();
  (void)take_kept_set(key);
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_index(file));
  std::vector<int64_t> fts_rowids;
  {
    ZARVO_TRY_ASSIGN(SqliteTransaction transaction, SqliteTransaction::begin_deferred(db));
    ZARVO_TRY_STATUS(write_rows(db, memories, fingerprint, fts_rowids));
    ZARVO_TRY_STATUS(transaction.commit());
  }
  if (auto set = indexed_set_of(memories, fts_rowids, fingerprint)) {
    set->file = file;
    keep_set(key, std::move(set));
  }
  return {};
}

Status rebuild_with_fingerprint(const IndexFile& file, const std::vector<UserMemoryRecord>& memories,
                                const std::string& fingerprint) {
  std::lock_guard writer(index_writer());
  return rebuild_locked(file, memories, fingerprint);
}

// The whole index rebuilt from the store's memories as they stand.
Status rebuild_from_store_locked(AppState& state, const IndexFile& file) {
  ZARVO_TRY_ASSIGN(std::shared_ptr<const MemorySnapshot> snapshot, shared_memory_snapshot(state));
  return rebuild_locked(file, snapshot->memories, snapshot->fingerprint);
}

// The id of the full-text row, or none.
std::optional<std::string> fts_row_id(SqliteConnection& db, int64_t rowid) {
  auto s = BorrowedStatement::borrow(db, "SELECT id FROM memory_records_fts WHERE rowid = ?1");
  if (!s.ok()) return std::nullopt;
  (*s)->bind(1, rowid);
  Result<bool> row = (*s)->step();
  if (!row.ok() || !*row) return std::nullopt;
  auto text = (*s)->lenient_text_view(0);
  return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

// Brings the rows of these ids to `now` (the store's memories with them, at
// most one each) in an open transaction, and the kept set with them. False
// when a row is not where the set says (the file is not the one it was
// kept for).
Result<bool> write_changed_rows(SqliteConnection& db, IndexedSet& set,
                                const std::vector<std::pair<std::string, std::optional<UserMemoryRecord>>>& now) {
  ZARVO_TRY_ASSIGN(BorrowedStatement row, BorrowedStatement::borrow(db, kInsertIndexRow));
  ZARVO_TRY_ASSIGN(BorrowedStatement insert_fts, BorrowedStatement::borrow(db, kInsertFtsRow));
  ZARVO_TRY_ASSIGN(BorrowedStatement update_fts,
                   BorrowedStatement::borrow(db,
                                             "UPDATE memory_records_fts SET id = ?1, content = ?2, memory_type = ?3, "
                                             "tags = ?4, search_text = ?5 WHERE rowid = ?6"));
  for (const auto& [id, memory] : now) {
    auto kept = set.by_id.find(id);
    if (kept != set.by_id.end() && fts_row_id(db, kept->second.fts_rowid) != id) return false;
    if (!memory) {
      if (kept == set.by_id.end()) continue;
      ZARVO_TRY_STATUS(run(db, "DELETE FROM memory_records_index WHERE id = ?1", {id}));
      ZARVO_TRY_ASSIGN(BorrowedStatement gone,
                       BorrowedStatement::borrow(db, "DELETE FROM memory_records_fts WHERE rowid = ?1"));
      gone->bind(1, kept->second.fts_rowid);
      ZARVO_TRY_STATUS(gone->run());
      erase_sorted(set, &kept->second.line);
      set.by_id.erase(kept);
      continue;
    }
    bind_index_row(*row, *memory);
    ZARVO_TRY_STATUS(row->run());
    std::string line = std::move(memory_snapshot_lines({*memory}).front());
    if (kept != set.by_id.end()) {
      // In place: the row keeps its position among the others, as a rebuild
      // from the store's order gives it.
      bind_fts_row(*update_fts, *memory);
      update_fts->bind(6, kept->second.fts_rowid);
      ZARVO_TRY_STATUS(update_fts->run());
      erase_sorted(set, &kept->second.line);
      kept->second.line = std::move(line);
      insert_sorted(set, &kept->second.line);
    } else {
      bind_fts_row(*insert_fts, *memory);
      ZARVO_TRY_STATUS(insert_fts->run());
      auto [at, fresh] = set.by_id.try_emplace(id, IndexedMemory{std::move(line), db.last_insert_rowid()});
      insert_sorted(set, &at->second.line);
    }
  }
  return true;
}

// The full-text table's pieces (the ones each change writes) merged into
// larger ones, about kMergePages pages' worth, in a transaction of its own:
// a change's own write never merges (automerge is off), so the merging a
// change makes due is done here, off its answer. Nothing is lost when it
// fails; the next one merges instead, and a pile of pieces is merged by
// SQLite itself in the write that makes it (its crisis merge).
constexpr int kMergePages = 256;

void merge_some_pieces(SqliteConnection& db) {
  Result<SqliteTransaction> transaction = SqliteTransaction::begin(db);
  if (!transaction.ok()) return;
  Status merged = run(db, "INSERT INTO memory_records_fts(memory_records_fts, rank) VALUES('merge', " +
                              std::to_string(kMergePages) + ")");
  if (merged.ok()) (void)transaction->commit();
}

// Writes the fingerprint of the kept set of the index file `key` when it is
// pending, and with `merge` merges some of the full-text pieces after it;
// the caller holds index_writer(). A file another writer changed,
// or one whose fingerprint cannot be written, loses its kept set: the next
// change or freshness check rebuilds it.
Status settle_fingerprint_locked(const std::string& key, bool merge = false) {
  IndexedSet* kept = nullptr;
  for (auto& [file, set] : kept_sets())
    if (file == key) kept = set.get();
  if (!kept || !kept->fingerprint_pending) return {};
  std::unique_ptr<IndexedSet> set = take_kept_set(key);
  // An index removed meanwhile (its space's folder gone) has nothing to
  // settle; opening it would make the folder and an empty file again.
  if (!set->file.folder.entry(set->file.name)) return {};
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_index(set->file));
  // Hashed before the write turn is taken, so the turn lasts the read and
  // the write only.
  std::string fingerprint = set_fingerprint(*set);
  {
    ZARVO_TRY_ASSIGN(SqliteTransaction transaction, SqliteTransaction::begin(db));
    // The stored mark is read inside the write's own transaction: a mark
    // another writer committed before it is seen here, never written over.
    if (meta_value(db, "snapshotFingerprint") != set->fingerprint) return {};
    ZARVO_TRY_STATUS(write_fingerprint(db, fingerprint));
    ZARVO_TRY_STATUS(transaction.commit());
  }
  if (merge) merge_some_pieces(db);
  set->fingerprint = std::move(fingerprint);
  set->fingerprint_pending = false;
  keep_set(key, std::move(set));
  return {};
}

// Changes to the index this long apart are one run of changes: the pending
// fingerprints are written once none came for this long.
constexpr auto kFingerprintQuiet = std::chrono::milliseconds(150);

std::atomic<int64_t>& last_index_change_ms() {
  static std::atomic<int64_t> at{0};
  return at;
}
std::atomic<bool>& settle_scheduled() {
  static std::atomic<bool> scheduled{false};
  return scheduled;
}

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void settle_all_locked(bool merge) {
  std::vector<std::string> files;
  for (const auto& [file, set] : kept_sets())
    if (set->fingerprint_pending) files.push_back(file);
  for (const auto& file : files) (void)settle_fingerprint_locked(file, merge);
}

// Set, under index_writer(), once the process's statics are going (a
// program that returns from main): no settle job writes a fingerprint from
// then on, since the connections it would open use statics of their own.
std::atomic<bool> settles_closed{false};

// Made by the first settle scheduled, after the first index connection, so
// it is destroyed before the statics that connection made (the connection
// pool, the file setup): it writes what is still pending and closes the
// settles while they live. A job still waiting for quiet then finds them
// closed and writes nothing.
struct SettlesAtExit {
  ~SettlesAtExit() {
    std::lock_guard writer(index_writer());
    settle_all_locked(false);
    settles_closed.store(true);
  }
};

// After an update left a fingerprint pending: one job on the blocking pool
// waits until the changes fall quiet and writes every pending fingerprint.
void settle_fingerprints_later() {
  static SettlesAtExit at_exit;
  last_index_change_ms().store(steady_ms());
  if (settles_closed.load() || settle_scheduled().exchange(true)) return;
  try {
    spawn_blocking([] {
      while (steady_ms() - last_index_change_ms().load() < kFingerprintQuiet.count())
        std::this_thread::sleep_for(kFingerprintQuiet / 3);
      // A change from here on schedules its own job.
      settle_scheduled().store(false);
      std::lock_guard writer(index_writer());
      if (!settles_closed.load()) settle_all_locked(true);
    });
  } catch (...) {
    // No job to be had: the next reader of the fingerprint writes it.
    settle_scheduled().store(false);
  }
}

// Before the stored fingerprint is read: this process's pending one for
// the file at `path` is written first.
void settle_fingerprint(const IndexFile& file) {
  std::lock_guard writer(index_writer());
  (void)settle_fingerprint_locked(file.key());
}

}  // namespace

Status update_memory_index(AppState& state, const std::vector<std::string>& ids) {
  ZARVO_TRY_ASSIGN(IndexFile file, index_file(state));
  const std::string key = file.key();
  std::lock_guard writer(index_writer());
  std::unique_ptr<IndexedSet> set = take_kept_set(key);
  if (!set) return rebuild_from_store_locked(state, file);
  // The store's memories with these ids as they stand now, so updates that
  // run in another order than their changes still end with the latest.
  using Now = std::vector<std::pair<std::string, std::optional<UserMemoryRecord>>>;
  // An id the file has no row for is new: every memory the file lacks got
  // its id from make_id in this process, so none shares it, and it is
  // looked for from the end, where an add puts it, rather than over every
  // memory. An id the file has may have been given to a second memory
  // since: all are looked at, so a second one is found.
  const bool all_new =
      std::none_of(ids.begin(), ids.end(), [&](const std::string& id) { return set->by_id.count(id); });
  auto taken = with_store(state, [&](const AppStore& store) -> std::optional<Now> {
    const auto& memories = store_list<UserMemoryRecord>(store);
    Now now;
    for (const auto& id : ids) now.emplace_back(id, std::nullopt);
    if (all_new) {
      for (auto& [id, memory] : now) {
        auto found = std::find_if(memories.rbegin(), memories.rend(), [&](const auto& m) { return m.id == id; });
        if (found != memories.rend()) memory = *found;
      }
      return now;
    }
    for (const auto& m : memories)
      for (auto& [id, memory] : now)
        if (m.id == id) {
          if (memory) return std::nullopt;
          memory = m;
        }
    return now;
  });
  ZARVO_TRY_ASSIGN(std::optional<Now> now, std::move(taken));
  if (!now) return rebuild_from_store_locked(state, file);
  {
    ZARVO_TRY_ASSIGN(SqliteConnection db, open_index(file));
    // Another writer (a process on the same folder, a file moved aside and
    // made anew) leaves another fingerprint: its rows are not the kept ones.
    if (now->empty()) {
      if (meta_value(db, "snapshotFingerprint") == set->fingerprint) {
        keep_set(key, std::move(set));
        return {};
      }
    } else {
      ZARVO_TRY_ASSIGN(SqliteTransaction transaction, SqliteTransaction::begin(db));
      // Read inside the write's own transaction, so no other writer's
      // commit falls between the look and the rows written after it.
      Result<bool> written = meta_value(db, "snapshotFingerprint") == set->fingerprint
                                 ? write_changed_rows(db, *set, *now)
                                 : Result<bool>(false);
      Status done = written.ok() ? Status{} : Status{Error{written.error()}};
      // The rows alone: the set's fingerprint hashes every memory's line,
      // so it is written once the changes fall quiet (or when read first).
      if (done.ok() && *written) done = transaction.commit();
      if (done.ok() && *written) {
        set->fingerprint_pending = true;
        keep_set(key, std::move(set));
        settle_fingerprints_later();
        return done;
      }
      if (!done.ok()) return done;
    }
  }
  return rebuild_from_store_locked(state, file);
}

Status rebuild_memory_index_at(const std::filesystem::path& path, const std::vector<UserMemoryRecord>& memories) {
  ZARVO_TRY_ASSIGN(IndexFile file, index_file_at(path));
  return rebuild_with_fingerprint(file, memories, memory_snapshot_fingerprint(memories));
}

Status rebuild_memory_index(AppState& state, const std::vector<UserMemoryRecord>& memories) {
  ZARVO_TRY_ASSIGN(IndexFile file, index_file(state));
  return rebuild_with_fingerprint(file, memories, memory_snapshot_fingerprint(memories));
}

Status sync_memory_index(AppState& state) {
  ZARVO_TRY_ASSIGN(IndexFile file, index_file(state));
  std::lock_guard writer(index_writer());
  return rebuild_from_store_locked(state, file);
}

namespace {

// The stored row count and fingerprint against the caller's; a rebuild only
// when either differs.
Status ensure_fresh(AppState& state, const std::vector<UserMemoryRecord>& memories, const std::string& fingerprint) {
  ZARVO_TRY_ASSIGN(IndexFile file, index_file(state));
  settle_fingerprint(file);
  {
    ZARVO_TRY_ASSIGN(SqliteConnection db, open_index(file));
    ZARVO_TRY_ASSIGN(int64_t count, row_count(db));
    const std::string stored = meta_value(db, "snapshotFingerprint");
    if (count == static_cast<int64_t>(memories.size()) && stored == fingerprint) return {};
  }
  return rebuild_with_fingerprint(file, memories, fingerprint);
}

}  // namespace

Status ensure_memory_index_fresh(AppState& state, const std::vector<UserMemoryRecord>& memories) {
  return ensure_fresh(state, memories, memory_snapshot_fingerprint(memories));
}

Status ensure_memory_index_fresh_from(AppState& state, const MemorySnapshot& snapshot) {
  return ensure_fresh(state, snapshot.memories, snapshot.fingerprint);
}

std::string memory_match_expression(std::string_view query) {
  const std::string normalized = normalize_search_text(query);
  std::vector<std::string> terms;
  std::vector<std::string> bigrams;
  size_t start = 0;
  while (start < normalized.size()) {
    size_t space = normalized.find(' ', start);
    if (space == std::string::npos) space = normalized.size();
    std::string_view word = std::string_view(normalized).substr(start, space - start);
    terms.emplace_back(word);
    for (auto& pair : cjk_bigrams(word)) bigrams.push_back(std::move(pair));
    start = space + 1;
  }
  for (auto& pair : bigrams) terms.push_back(std::move(pair));
  std::sort(terms.begin(), terms.end());
  terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
  std::string expression;
  for (const auto& term : terms) {
    if (!expression.empty()) expression += " OR ";
    expression += '"' + term + '"';
  }
  return expression;
}

size_t memory_candidate_limit(const MemoryQuery& query) {
  constexpr size_t kMaxCandidates = 250;
  const size_t limit = std::max<size_t>(query.limit, 1);
  if (query.scopes.empty() && query.types.empty() && !query.project_id && !query.session_id) return limit;
  const size_t widened = limit > kMaxCandidates / 5 ? kMaxCandidates : limit * 5;
  return std::clamp<size_t>(widened, 10, kMaxCandidates);
}

double bm25_display_score(double rank) {
  if (!std::isfinite(rank)) return 0;
  if (rank < 0) return std::min(std::fabs(rank) * 1'000'000.0, 12.0);
  return std::min(1.0 / (rank + 1.0), 1.0) * 6.0;
}

Result<std::vector<MemoryIndexHit>> search_memory_index(AppState& state, const MemoryQuery& query) {
  const std::string expression = memory_match_expression(query.query);
  if (expression.empty()) return std::vector<MemoryIndexHit>{};
  std::vector<MemoryIndexHit> hits;
  {
    ZARVO_TRY_ASSIGN(SqliteConnection db, open_memory_index(state));
    ZARVO_TRY_ASSIGN(BorrowedStatement s,
                     BorrowedStatement::borrow(db,
                                               "SELECT i.id, bm25(memory_records_fts) AS bm25_rank "
                                               "FROM memory_records_fts "
                                               "JOIN memory_records_index i ON i.id = memory_records_fts.id "
                                               "WHERE memory_records_fts MATCH ?1 "
                                               "AND (?2 = 1 OR i.status = 'active') "
                                               "ORDER BY bm25_rank ASC "
                                               "LIMIT ?3"));
    s->bind(1, std::string_view(expression));
    s->bind(2, int64_t{query.include_archived ? 1 : 0});
    s->bind(3, static_cast<int64_t>(memory_candidate_limit(query)));
    while (true) {
      ZARVO_TRY_ASSIGN(bool row, s->step());
      if (!row) break;
      const std::string id(s->lenient_text_view(0).value_or(std::string_view()));
      const double score = bm25_display_score(s->lenient_real(1));
      hits.push_back(MemoryIndexHit{id, {"bm25"}, score, score});
    }
  }
  ZARVO_TRY_ASSIGN(std::shared_ptr<const MemorySnapshot> snapshot, shared_memory_snapshot(state));
  std::vector<MemoryIndexHit> kept;
  for (auto& hit : hits) {
    const UserMemoryRecord* memory = snapshot->find(hit.id);
    if (!memory || !memory_matches_search_filter(*memory, query)) continue;
    kept.push_back(std::move(hit));
    if (kept.size() >= std::max<size_t>(query.limit, 1)) break;
  }
  return kept;
}

Result<Json> memory_index_status(AppState& state) {
  ZARVO_TRY_ASSIGN(std::shared_ptr<const MemorySnapshot> snapshot, shared_memory_snapshot(state));
  const std::vector<UserMemoryRecord>& memories = snapshot->memories;
  ZARVO_TRY_ASSIGN(IndexFile file, index_file(state));
  const bool existed = file.folder.entry(file.name).has_value();
  if (existed) settle_fingerprint(file);
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_index(file));
  ZARVO_TRY_ASSIGN(int64_t count, row_count(db));
  const std::string stored = meta_value(db, "snapshotFingerprint");
  return Json{{"path", file.key()},
              {"exists", existed},
              {"schemaVersion", meta_value(db, "schemaVersion")},
              {"expectedSchemaVersion", kMemoryIndexSchemaVersion},
              {"indexedCount", count},
              {"memoryCount", memories.size()},
              {"activeCount", std::count_if(memories.begin(), memories.end(),
                                            [](const auto& m) { return !m.status || *m.status == "active"; })},
              {"fingerprintMatches", stored == snapshot->fingerprint},
              {"retrievalEngine", kMemoryRetrievalEngine}};
}

}  // namespace zarvo
