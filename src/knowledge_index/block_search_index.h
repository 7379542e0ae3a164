// The block search index: a second SQLite file, in "block_search" of the
// knowledge index folder, with a contentless FTS5 table over the blocks' four
// searched fields and their block_id and source_id in a table beside it.
// It is rewritten whole (a new file beside the live one, renamed over it, so
// a search never meets a half-written index), or, by a run that changed a
// few files, changed in place in one transaction.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_database_name.h"
#include "helpers/held_folder.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/document_block_record.h"

namespace zarvo {

inline constexpr const char* kBlockSearchFolderName = "block_search";
inline constexpr const char* kBlockSearchFileName = "blocks.sqlite";

struct BlockSearchHit {
  std::string block_id;
  float score = 0;  // higher is better
};

// Replaces the index with these blocks. Rewrites of one workspace run one at
// a time; `rebuild_block_search_index` reads the table after taking that turn.
Status write_block_search_index(AppState& state, const std::vector<DocumentBlockRecord>& blocks);
// The same, in the workspace's rewrite turn, with the new file written while
// `commit` (the change that `blocks` describe) runs on the calling thread: it
// replaces the index only when `commit` succeeded, whose error comes first.
Status write_block_search_index_after(AppState& state, const std::vector<DocumentBlockRecord>& blocks,
                                      const std::function<Status()>& commit);
// The same from the rows of `table` on `db` (the blocks' title, relative_path,
// text, normalized_text, block_id and source_id, indexed in `order_by`'s
// order; block_id indexed), copied by the database into the new file, so
// the blocks never pass through memory together. `db` is outside any
// transaction; `commit` runs once the new file is written.
Status write_block_search_index_from_table(AppState& state, SqliteConnection& db, const std::string& table,
                                           const std::string& order_by, const std::function<Status()>& commit);
// A new index file written on a thread of its own while a full run stages
// its blocks, numbered in the order they are added (the order in which the
// copy from the run's table would number them, so the file holds the same
// rows and index), then put in place once the run's blocks are committed.
// The blocks are handed to the writer about `kBlockSearchFeedBatchBytes` at a
// time; those it holds (waiting or being written) come to at most
// `kBlockSearchFeedBytes` of text (a longer batch is taken alone), so a
// folder of huge blocks costs no more memory than one of small ones.
// Destroyed unfinished, it stops and its file is removed.
inline constexpr size_t kBlockSearchFeedBytes = size_t{16} << 20;
inline constexpr size_t kBlockSearchFeedBatchBytes = size_t{1} << 20;

class BlockSearchIndexFeed {
 public:
  static Result<std::unique_ptr<BlockSearchIndexFeed>> open(AppState& state);
  ~BlockSearchIndexFeed();
  BlockSearchIndexFeed(const BlockSearchIndexFeed&) = delete;
  BlockSearchIndexFeed& operator=(const BlockSearchIndexFeed&) = delete;

  // The block's searched fields and ids, copied (waiting while the writer is
  // behind); the writer's failure, once met.
  Status add(const DocumentBlockRecord& block);
  // The same, its texts moved rather than copied.
  Status add(DocumentBlockRecord&& block);
  // In the workspace's rewrite turn: ends the file, then (when it was
  // written) runs `commit`, and puts the file in place when that succeeded.
  Status finish_and_replace(AppState& state, const std::function<Status()>& commit);
  // The same, with `write` (the change's statements, in a transaction the
  // caller opens there) run on the calling thread while the writer ends the
  // file; `commit` runs only when both succeeded.
  Status finish_and_replace(AppState& state, const std::function<Status()>& write,
                            const std::function<Status()>& commit);
  // The most text held for the writer at once, gathered or handed over (for
  // tests).
  size_t peak_queued_bytes() const;

  struct Entry {
    std::string block_id, source_id, relative_path, text, normalized_text;
    std::optional<std::string> title;
  };

 private:
  BlockSearchIndexFeed() = default;
  void write(const std::atomic<bool>* cancel);
  Status stop_writer();
  Status hand_over();
  Status add(Entry&& entry);

  // The new file's folder, held while the file is written, and its name there.
  HeldFolder folder_;
  std::string name_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> pending_;  // gathered by the adding side, not yet handed over
  size_t pending_bytes_ = 0;
  std::deque<Entry> queue_;
  size_t queued_bytes_ = 0;
  size_t peak_queued_bytes_ = 0;
  bool ending_ = false;
  bool ended_ = false;
  Status written_;  // the writer's outcome, set when it ends
  std::thread writer_;
};

// The best hits of one source, best first, at most `limit` (the engine's
// best max(8 × limit, 20), then the source filter). No index: an empty list.
Result<std::vector<BlockSearchHit>> search_block_index(AppState& state, const std::string& source_id,
                                                       const std::string& query, size_t limit);
// The FTS5 expression of a typed text: its words (letters and digits of any
// script), each quoted, joined by OR; empty when the text has no word.
std::string block_search_match_expression(std::string_view query);

// At start, before any rewrite of this run: removes the new files that runs
// which were killed left ("blocks.sqlite.new-<pid>" of a process that no
// longer runs, or of this one's pid), and answers whether the index must be
// built again from the catalog: it could not be used (it is moved aside) or
// holds another number of blocks than the catalog's `catalog_blocks`.
Result<bool> recover_block_search_index(AppState& state, int64_t catalog_blocks);

// Makes a search's connection read its file through a mapping (up to 1
// GiB): the pages a search meets are read in place, not copied into the
// connection's small page cache, which ranking every match pushes them out
// of. Kept by the pooled connection for whatever uses it next.
Status read_through_mapping(SqliteConnection& db);

// The live index file of the workspace (it may not exist), named as the
// SQLite layer opens it beneath the block search folder held (made inside
// the index folder where missing): to attach it, the name kept while it is
// attached.
Result<HeldDatabaseName> live_block_search_file(AppState& state);

// Runs `rewrite` as the workspace's one index rewrite at a time.
Status with_block_search_turn(AppState& state, const std::function<Status()>& rewrite);

}  // namespace zarvo
