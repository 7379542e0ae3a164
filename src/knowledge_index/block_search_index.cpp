// The on-disk block search index.
#include "knowledge_index/block_search_index.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/cancel_scope.h"
#include "core/utf8.h"
#include "helpers/derived_database.h"
#include "helpers/error_text.h"
#include "helpers/held_database_name.h"
#include "json/json_write.h"
#include "knowledge_index/index_jobs.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/ranked_rows.h"
#include "knowledge_index/schema.h"

namespace zarvo {

namespace {

struct RewriteTurns {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<std::recursive_mutex>> by_folder;
};

std::shared_ptr<std::recursive_mutex> rewrite_turn(const std::filesystem::path& folder) {
  static RewriteTurns turns;
  std::lock_guard lock(turns.mutex);
  auto& turn = turns.by_folder[folder.string()];
  if (!turn) turn = std::make_shared<std::recursive_mutex>();
  return turn;
}

// The folder's path: the key of its rewrite turn.
Result<std::filesystem::path> search_folder(AppState& state) {
  ZARVO_TRY_ASSIGN(std::filesystem::path root, knowledge_index_root(state));
  return root / kBlockSearchFolderName;
}

// The folder held beneath the index folder (a link in place of either
// refused), made inside it with `make`; the index folder itself is made
// only by the catalog's ensure.
Result<HeldFolder> held_search_folder(AppState& state, bool make) {
  ZARVO_TRY_ASSIGN(HeldFolder index, held_knowledge_index_root(state, false));
  return index.folder(kBlockSearchFolderName, make);
}

// The same when it is there; none when it (or the index folder) is missing.
Result<std::optional<HeldFolder>> search_folder_if_there(AppState& state) {
  Result<HeldFolder> folder = held_search_folder(state, false);
  if (failed_with(folder, ErrorKind::NotFound)) return std::optional<HeldFolder>();
  if (!folder.ok()) return std::move(folder).take_error();
  return std::optional<HeldFolder>(std::move(*folder));
}

// A link in place of the live file is refused with the reason: the new
// file is never renamed over it.
Status refuse_link_at(const HeldFolder& folder, const std::string& name) {
  if (std::optional<struct stat> there = folder.entry(name); there && S_ISLNK(there->st_mode))
    return link_in_place_refusal(folder.shown(name));
  return {};
}

// Letters and digits of any script: everything but ASCII punctuation and
// controls, white space, and the punctuation blocks.
bool is_word_char(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (c <= 0xBF) return c == 0xAA || c == 0xB2 || c == 0xB3 || c == 0xB5 || c == 0xB9 || c == 0xBA;
  if (c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x206F) return false;  // general punctuation and spaces
  if (c >= 0x2190 && c <= 0x2BFF) return false;  // arrows, symbols, box drawing
  if (c >= 0x3000 && c <= 0x303F) return false;  // CJK symbols and punctuation
  if (c >= 0xFE30 && c <= 0xFE4F) return false;  // CJK compatibility forms
  if (c >= 0xFF00 && c <= 0xFF0F) return false;  // full-width punctuation
  if (c >= 0xFF1A && c <= 0xFF20) return false;
  if (c >= 0xFF3B && c <= 0xFF40) return false;
  if (c >= 0xFF5B && c <= 0xFF65) return false;
  if (c == 0x1680 || c == 0x180E || c == 0xFEFF) return false;
  return true;
}

// The searched fields in a contentless FTS5 table (ranking needs no stored
// text), and each document's block_id and source_id in a small table under
// the same rowid: a search reads back two short values per hit, and the file
// holds the texts once, in the index only.
// The file's two tables, in the schema `prefix` names ("" or "name.").
std::string index_tables_sql(const std::string& prefix) {
  return "CREATE VIRTUAL TABLE " + prefix +
         "blocks USING fts5(title, relative_path, text, normalized_text, content='', tokenize='unicode61');"
         "CREATE TABLE " +
         prefix + "block_ids (id INTEGER PRIMARY KEY, block_id TEXT NOT NULL, source_id TEXT NOT NULL);";
}

// A new index file written in one transaction: each block's fields and ids
// under the number of its turn.
class IndexFileWriter {
 public:
  static Result<IndexFileWriter> open(const HeldFolder& folder, const std::string& file) {
    IndexFileWriter out;
    ZARVO_TRY_ASSIGN(out.db_, open_catalog_beneath(folder, file));
    const std::string setup =
        "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -65536;" + index_tables_sql("");
    ZARVO_TRY_STATUS(out.db_.exec(setup.c_str()));
    ZARVO_TRY_STATUS(sqlite_begin_deferred(out.db_));
    ZARVO_TRY_ASSIGN(out.insert_, out.db_.cached("INSERT INTO blocks (rowid, title, relative_path, text, "
                                                 "normalized_text) VALUES (?1, ?2, ?3, ?4, ?5)"));
    ZARVO_TRY_ASSIGN(out.ids_, out.db_.cached("INSERT INTO block_ids (id, block_id, source_id) VALUES (?1, ?2, ?3)"));
    return out;
  }

  Status add(const std::optional<std::string>& title, const std::string& relative_path, const std::string& text,
             const std::string& normalized_text, const std::string& block_id, const std::string& source_id) {
    ++rowid_;
    insert_->clear();
    insert_->bind(1, rowid_).bind(2, title).bind(3, relative_path).bind(4, text);
    ZARVO_TRY_STATUS(insert_->bind(5, normalized_text).run());
    ids_->clear();
    return ids_->bind(1, rowid_).bind(2, block_id).bind(3, source_id).run();
  }

  Status finish() {
    ZARVO_TRY_STATUS(sqlite_commit(db_));
    return db_.exec("PRAGMA optimize;");
  }

 private:
  SqliteConnection db_;
  SqliteStatement* insert_ = nullptr;  // statements of `db_`'s cache
  SqliteStatement* ids_ = nullptr;
  int64_t rowid_ = 0;
};

Status write_index_file(const HeldFolder& folder, const std::string& file,
                        const std::vector<DocumentBlockRecord>& blocks) {
  ZARVO_TRY_ASSIGN(IndexFileWriter writer, IndexFileWriter::open(folder, file));
  for (const DocumentBlockRecord& block : blocks) {
    if (cancel_requested()) return Error{kWorkStoppedText};
    ZARVO_TRY_STATUS(writer.add(block.title, block.relative_path, block.text, block.normalized_text, block.block_id,
                                block.source_id));
  }
  return writer.finish();
}

// The new file attached to `db` and filled by the database from `table`:
// the ids first, numbered in `order_by`'s order, then each block's fields
// under its id.
Status fill_index_file_from(SqliteConnection& db, const HeldFolder& folder, const std::string& file,
                            const std::string& table, const std::string& order_by) {
  // Its name beneath the folder held, kept until the file is detached.
  ZARVO_TRY_ASSIGN(HeldDatabaseName fresh, database_file_beneath(folder, file));
  {
    ZARVO_TRY_ASSIGN(SqliteStatement attach, prepare_statement(db, "ATTACH DATABASE ?1 AS block_search"));
    ZARVO_TRY_STATUS(attach.bind(1, fresh.name.string()).run());
  }
  const std::string fill =
      "PRAGMA block_search.journal_mode = OFF; PRAGMA block_search.synchronous = OFF;"
      "PRAGMA block_search.cache_size = -65536;" +
      index_tables_sql("block_search.") +
      "INSERT INTO block_search.block_ids (block_id, source_id) SELECT block_id, source_id FROM " + table +
      " ORDER BY " + order_by +
      ";"
      "INSERT INTO block_search.blocks (rowid, title, relative_path, text, normalized_text) "
      "SELECT i.id, b.title, b.relative_path, b.text, b.normalized_text FROM "
      "block_search.block_ids i JOIN " +
      table + " b ON b.block_id = i.block_id ORDER BY i.id; PRAGMA block_search.optimize;";
  Status filled = db.exec(fill.c_str());
  Status detached = db.exec("DETACH DATABASE block_search");
  return filled.ok() ? detached : filled;
}

}  // namespace

Result<HeldDatabaseName> live_block_search_file(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder folder, held_search_folder(state, true));
  return database_file_beneath(folder, kBlockSearchFileName);
}

Status with_block_search_turn(AppState& state, const std::function<Status()>& rewrite) {
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, search_folder(state));
  std::shared_ptr<std::recursive_mutex> turn = rewrite_turn(folder);
  std::lock_guard lock(*turn);
  return rewrite();
}

Status write_block_search_index(AppState& state, const std::vector<DocumentBlockRecord>& blocks) {
  return write_block_search_index_after(state, blocks, [] { return Status{}; });
}

namespace {

// In the workspace's rewrite turn, a new file beside the live one that
// `write_and_commit` fills (and whose change it commits), put in place only
// when that succeeded.
Status replace_index_file(AppState& state,
                          const std::function<Status(const HeldFolder&, const std::string&)>& write_and_commit) {
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, search_folder(state));
  std::shared_ptr<std::recursive_mutex> turn = rewrite_turn(folder);
  std::lock_guard lock(*turn);
  // The index folder comes from the catalog's ensure; only the folder inside
  // it is made here (never a removed workspace again).
  ZARVO_TRY_STATUS(ensure_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(HeldFolder held, held_search_folder(state, true));
  ZARVO_TRY_STATUS(refuse_link_at(held, kBlockSearchFileName));
  const std::string fresh_name = std::string(kBlockSearchFileName) + ".new-" + std::to_string(::getpid());
  (void)held.remove(fresh_name);
  Status done = write_and_commit(held, fresh_name);
  if (done.ok()) done = held.rename(fresh_name, kBlockSearchFileName, true);
  if (!done.ok()) (void)held.remove(fresh_name);
  return done;
}

}  // namespace

Status write_block_search_index_after(AppState& state, const std::vector<DocumentBlockRecord>& blocks,
                                      const std::function<Status()>& commit) {
  return replace_index_file(state, [&](const HeldFolder& folder, const std::string& fresh) -> Status {
    // The new file is written beside the commit; only a committed change is
    // put in place.
    Status written;
    std::thread writer([&, stop = current_cancel_flag()] {
      CancelScope scope(stop);
      written = write_index_file(folder, fresh, blocks);
    });
    Status committed = commit();
    writer.join();
    return committed.ok() ? written : committed;
  });
}

Status write_block_search_index_from_table(AppState& state, SqliteConnection& db, const std::string& table,
                                           const std::string& order_by, const std::function<Status()>& commit) {
  return replace_index_file(state, [&](const HeldFolder& folder, const std::string& fresh) -> Status {
    ZARVO_TRY_STATUS(fill_index_file_from(db, folder, fresh, table, order_by));
    return commit();
  });
}

namespace {

// The runs this process has opened so far ("-run<n>" of its file names).
std::atomic<uint64_t> feed_runs_opened{0};

size_t entry_bytes(const BlockSearchIndexFeed::Entry& entry) {
  return entry.block_id.size() + entry.source_id.size() + entry.relative_path.size() + entry.text.size() +
         entry.normalized_text.size() + (entry.title ? entry.title->size() : 0);
}

}  // namespace

Result<std::unique_ptr<BlockSearchIndexFeed>> BlockSearchIndexFeed::open(AppState& state) {
  ZARVO_TRY_STATUS(ensure_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(HeldFolder folder, held_search_folder(state, true));
  std::unique_ptr<BlockSearchIndexFeed> feed(new BlockSearchIndexFeed());
  feed->name_ = std::string(kBlockSearchFileName) + ".new-" + std::to_string(::getpid()) + "-run" +
                std::to_string(++feed_runs_opened);
  feed->folder_ = std::move(folder);
  (void)feed->folder_.remove(feed->name_);
  feed->writer_ = std::thread([f = feed.get(), stop = current_cancel_flag()] { f->write(stop); });
  return feed;
}

BlockSearchIndexFeed::~BlockSearchIndexFeed() {
  if (writer_.joinable()) (void)stop_writer();
  (void)folder_.remove(name_);  // gone already once put in place
}

Status BlockSearchIndexFeed::add(const DocumentBlockRecord& block) {
  return add(
      Entry{block.block_id, block.source_id, block.relative_path, block.text, block.normalized_text, block.title});
}

Status BlockSearchIndexFeed::add(DocumentBlockRecord&& block) {
  return add(Entry{block.block_id, block.source_id, block.relative_path, std::move(block.text),
                   std::move(block.normalized_text), std::move(block.title)});
}

Status BlockSearchIndexFeed::add(Entry&& entry) {
  pending_.push_back(std::move(entry));
  pending_bytes_ += entry_bytes(pending_.back());
  if (pending_bytes_ < kBlockSearchFeedBatchBytes) {
    std::lock_guard lock(mutex_);
    peak_queued_bytes_ = std::max(peak_queued_bytes_, queued_bytes_ + pending_bytes_);
    return {};
  }
  return hand_over();
}

// The blocks gathered on the adding side go to the writer in one turn of the
// lock, once what it holds leaves room for them (or it holds nothing).
Status BlockSearchIndexFeed::hand_over() {
  if (pending_.empty()) return {};
  std::unique_lock lock(mutex_);
  peak_queued_bytes_ = std::max(peak_queued_bytes_, queued_bytes_ + pending_bytes_);
  changed_.wait(lock, [&] {
    return ended_ || queued_bytes_ == 0 || queued_bytes_ + pending_bytes_ <= kBlockSearchFeedBytes;
  });
  if (ended_) return written_.ok() ? Status{Error{"the block search index writer ended early"}} : written_;
  const bool was_empty = queue_.empty();
  for (Entry& entry : pending_) queue_.push_back(std::move(entry));
  pending_.clear();
  queued_bytes_ += pending_bytes_;
  pending_bytes_ = 0;
  if (was_empty) changed_.notify_all();  // the writer waits only for an empty queue
  return {};
}

size_t BlockSearchIndexFeed::peak_queued_bytes() const {
  std::lock_guard lock(mutex_);
  return peak_queued_bytes_;
}

// The same file as the copy from a table: the same settings and tables, each
// block's ids and fields under the number of its turn, one transaction. The
// writer takes what waits at once; its bytes count against the bound until
// they are written.
void BlockSearchIndexFeed::write(const std::atomic<bool>* cancel) {
  CancelScope scope(cancel);
  auto run = [&]() -> Status {
    ZARVO_TRY_ASSIGN(IndexFileWriter writer, IndexFileWriter::open(folder_, name_));
    std::deque<Entry> taken;
    while (true) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ending_ || !queue_.empty(); });
        if (queue_.empty()) break;
        taken.swap(queue_);
      }
      if (cancel_requested()) return Error{kWorkStoppedText};
      size_t written = 0;
      for (const Entry& entry : taken) {
        ZARVO_TRY_STATUS(writer.add(entry.title, entry.relative_path, entry.text, entry.normalized_text, entry.block_id,
                                    entry.source_id));
        written += entry_bytes(entry);
      }
      taken.clear();
      {
        std::lock_guard lock(mutex_);
        queued_bytes_ -= written;
      }
      changed_.notify_all();
    }
    return writer.finish();
  };
  Status outcome = run();
  std::lock_guard lock(mutex_);
  written_ = std::move(outcome);
  ended_ = true;
  queue_.clear();
  queued_bytes_ = 0;
  changed_.notify_all();
}

Status BlockSearchIndexFeed::stop_writer() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  writer_.join();
  return written_;
}

Status BlockSearchIndexFeed::finish_and_replace(AppState& state, const std::function<Status()>& commit) {
  return finish_and_replace(
      state, [] { return Status{}; }, commit);
}

Status BlockSearchIndexFeed::finish_and_replace(AppState& state, const std::function<Status()>& write,
                                                const std::function<Status()>& commit) {
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, search_folder(state));
  ZARVO_TRY_STATUS(refuse_link_at(folder_, kBlockSearchFileName));
  std::shared_ptr<std::recursive_mutex> turn = rewrite_turn(folder);
  std::lock_guard lock(*turn);
  // As with the copy from a table, a file that could not be written leaves
  // the catalog unchanged.
  Status handed = hand_over();
  Status wrote = handed.ok() ? write() : Status{};
  Status written = stop_writer();
  ZARVO_TRY_STATUS(handed);
  ZARVO_TRY_STATUS(written);
  ZARVO_TRY_STATUS(wrote);
  ZARVO_TRY_STATUS(commit());
  // Within the folder the file was written in, held since.
  return folder_.rename(name_, kBlockSearchFileName, true);
}

namespace {

// True when the name is "blocks.sqlite.new-<pid>" (or a run's
// "blocks.sqlite.new-<pid>-run<n>") of a process that no longer runs, or of
// this process and not one of its runs (no plain rewrite has begun yet).
bool is_stale_copy(const std::string& name) {
  std::string_view rest = name;
  if (!rest.starts_with(kBlockSearchFileName)) return false;
  rest.remove_prefix(std::string_view(kBlockSearchFileName).size());
  if (!rest.starts_with(".new-")) return false;
  rest.remove_prefix(5);
  uint64_t run_number = 0;
  if (const size_t run = rest.find("-run"); run != std::string_view::npos) {
    const std::string_view number = rest.substr(run + 4);
    if (number.empty() || number.size() > 10 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    for (char c : number) run_number = run_number * 10 + static_cast<uint64_t>(c - '0');
    rest = rest.substr(0, run);
  }
  if (rest.empty() || rest.size() > 10) return false;
  int64_t pid = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return false;
    pid = pid * 10 + (c - '0');
  }
  if (pid <= 0 || pid > INT32_MAX) return false;
  // A run of this process may be under way (a full run can start before
  // this clean-up): only a number it never opened is an older process's.
  if (pid == ::getpid()) return run_number == 0 || run_number > feed_runs_opened.load();
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The number of blocks in the index file, or none when it cannot be read
// (a damaged file is moved aside first).
Result<std::optional<int64_t>> indexed_block_count(const HeldFolder& folder) {
  ZARVO_TRY_ASSIGN(bool set_aside, set_aside_unopenable_database(folder, kBlockSearchFileName));
  if (set_aside || !folder.is_file(kBlockSearchFileName)) return std::optional<int64_t>();
  std::optional<Result<int64_t>> counted;
  bool damaged = false;
  {
    ZARVO_TRY_ASSIGN(SqliteConnection db, open_catalog_beneath(folder, kBlockSearchFileName));
    counted = query_count(db, "SELECT COUNT(*) FROM block_ids");
    damaged = !counted->ok() && database_is_damaged(db);
  }
  if (counted->ok()) return std::optional<int64_t>(counted->value());
  if (damaged) ZARVO_TRY_STATUS(move_database_aside(folder, kBlockSearchFileName));
  // An index without its tables (never finished) is built again as well.
  return std::optional<int64_t>();
}

}  // namespace

Result<bool> recover_block_search_index(AppState& state, int64_t catalog_blocks) {
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, search_folder(state));
  std::shared_ptr<std::recursive_mutex> turn = rewrite_turn(folder);
  std::lock_guard lock(*turn);
  ZARVO_TRY_ASSIGN(std::optional<HeldFolder> held, search_folder_if_there(state));
  if (!held) return catalog_blocks > 0;
  if (Result<std::vector<FolderEntry>> entries = held->entries(); entries.ok())
    for (const FolderEntry& entry : *entries)
      if (is_stale_copy(entry.name)) (void)held->remove(entry.name);
  ZARVO_TRY_ASSIGN(std::optional<int64_t> indexed, indexed_block_count(*held));
  if (!indexed) return catalog_blocks > 0;
  return *indexed != catalog_blocks;
}

std::string block_search_match_expression(std::string_view query) {
  std::vector<std::string> words;
  std::string word;
  size_t pos = 0;
  while (pos < query.size()) {
    char32_t c = 0;
    size_t len = utf8_decode_at(query, pos, c);
    if (len == 0) len = 1;
    if (is_word_char(c)) {
      word.append(query.substr(pos, len));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
    pos += len;
  }
  if (!word.empty()) words.push_back(std::move(word));
  if (words.empty()) return {};
  std::string expression = "{title relative_path text normalized_text} : (";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) expression += " OR ";
    expression += '"' + words[i] + '"';  // a word holds no quote
  }
  expression += ')';
  return expression;
}

Status read_through_mapping(SqliteConnection& db) {
  ZARVO_TRY_ASSIGN(SqliteStatement * mapping, db.cached("PRAGMA mmap_size = 1073741824"));
  ZARVO_TRY_ASSIGN(bool row, mapping->step());
  if (row) mapping->reset();
  return {};
}

Result<std::vector<BlockSearchHit>> search_block_index(AppState& state, const std::string& source_id,
                                                       const std::string& query, size_t limit) {
  std::vector<BlockSearchHit> hits;
  std::string expression = block_search_match_expression(query);
  if (expression.empty()) return hits;
  ZARVO_TRY_ASSIGN(std::optional<HeldFolder> folder, search_folder_if_there(state));
  if (!folder) return hits;
  ZARVO_TRY_ASSIGN(bool set_aside, set_aside_unopenable_database(*folder, kBlockSearchFileName));
  if (set_aside) {
    mark_fts_rebuild_pending(state, std::nullopt);
    return hits;
  }
  if (!folder->is_file(kBlockSearchFileName)) return hits;
  // The index is rewritten whole and renamed over: a pooled connection on
  // the file it replaced is never taken again.
  ZARVO_TRY_ASSIGN(SqliteConnection db, lease_catalog_beneath(*folder, kBlockSearchFileName));
  (void)read_through_mapping(db);  // only a speed: the search goes on without it
  // A damaged index is set aside and built again from the catalog; until
  // then the search finds nothing in it.
  auto damaged = [&](Error error) -> Result<std::vector<BlockSearchHit>> {
    if (!database_is_damaged(db)) return error;
    db.keep_out_of_pool();
    db = SqliteConnection();
    ZARVO_TRY_STATUS(move_database_aside(*folder, kBlockSearchFileName));
    mark_fts_rebuild_pending(state, std::nullopt);
    return std::vector<BlockSearchHit>{};
  };
  // The engine's ranked rows read without its sort (ranked_rows.h), the
  // best `wanted` of them walked in its order, and their ids read a batch at
  // a time: the rows still wanted, as a row of another source is skipped.
  auto match_statement = db.cached("SELECT rowid, rank FROM blocks WHERE blocks MATCH ?1");
  if (!match_statement.ok()) return damaged(std::move(match_statement).take_error());
  auto ids_statement = db.cached(
      "SELECT i.id, i.block_id, i.source_id FROM block_ids AS i WHERE i.id IN (SELECT value FROM json_each(?1))");
  if (!ids_statement.ok()) return damaged(std::move(ids_statement).take_error());
  (*match_statement)->bind(1, expression);
  auto read = RankedRows::read(**match_statement);
  if (!read.ok()) return damaged(std::move(read).take_error());
  RankedRows& ranked = *read;
  const uint64_t wanted = limit > UINT64_MAX / 8 ? UINT64_MAX : std::max<uint64_t>(limit * 8, 20);
  const size_t walked = static_cast<size_t>(std::min<uint64_t>(wanted, ranked.size()));
  // The list is compared with the limit after each addition: a limit of 0
  // stops after the first entry.
  const size_t cap = std::max<size_t>(limit, 1);
  SqliteStatement* ids = *ids_statement;
  size_t next = 0;
  while (next < walked && hits.size() < cap) {
    const size_t end = std::min(walked, next + (cap - hits.size()));
    Json rowids = Json::array();
    for (size_t i = next; i < end; ++i) rowids.push_back(ranked.at(i).rowid);
    ids->clear();
    ids->bind(1, json_compact_text(rowids));
    std::unordered_map<int64_t, std::pair<std::optional<std::string>, std::optional<std::string>>> of_row;
    while (true) {
      auto stepped = ids->step();
      if (!stepped.ok()) return damaged(std::move(stepped).take_error());
      if (!*stepped) break;
      ZARVO_TRY_ASSIGN(int64_t id, ids->integer(0));
      ZARVO_TRY_ASSIGN(std::optional<std::string> block_id, ids->optional_text(1));
      ZARVO_TRY_ASSIGN(std::optional<std::string> source, ids->optional_text(2));
      of_row.insert_or_assign(id, std::pair{std::move(block_id), std::move(source)});
    }
    for (size_t i = next; i < end && hits.size() < cap; ++i) {
      const RankedRow& row = ranked.at(i);
      auto found = of_row.find(row.rowid);
      if (found == of_row.end()) continue;
      const auto& [block_id, source] = found->second;
      if (!source || *source != source_id || !block_id) continue;
      hits.push_back({*block_id, static_cast<float>(-row.rank)});
    }
    next = end;
  }
  return hits;
}

}  // namespace zarvo
