// What a full index run has made, kept out of memory until the run replaces
// the catalog's documents, blocks and anchors with it: temporary tables of the
// run's own catalog connection (in a file SQLite removes when the connection
// closes, also after a crash), filled one document row and one block at a
// time, then copied by the database.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "knowledge_index/block_search_index.h"
#include "knowledge_index/canonical_store.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/citation_anchors.h"
#include "knowledge_index/document_block_record.h"
#include "knowledge_index/staged_rows_writer.h"
#include "knowledge_index/stored_documents.h"

namespace zarvo {

struct IndexRunStaging {
  SqliteConnection db;
  int64_t blocks = 0;
  // The new block search index, written while the blocks are staged, when
  // the run replaces every block.
  std::unique_ptr<BlockSearchIndexFeed> search_feed;
  // The statements that stage blocks and their anchors, prepared once.
  SqliteStatement* block_insert = nullptr;
  std::unique_ptr<StagedAnchorInserts> anchor_inserts;
  // Writes what is staged on a thread of its own, from the first row staged
  // on (the staging stays where it is from then on). Last, so it stops
  // before what it writes to goes.
  std::unique_ptr<StagedRowsWriter> writer;
};

Result<IndexRunStaging> open_index_run_staging(AppState& state);
// For a run that will replace every block: the block search index is
// written beside the staging, on a thread of its own.
Status feed_block_search_index_while_staging(AppState& state, IndexRunStaging& staging);
// The rows are staged in the order they come, on the staging's writer
// thread: a failure to stage shows at a later call, at the latest at
// `settle_staged_rows` or when the staging replaces the index.
Status stage_document_row(IndexRunStaging& staging, CanonicalDocumentRow row);
// The block and its citation anchors (made here, or handed in as
// `block_anchor_spans` makes them). A block handed over as a temporary has
// its searched texts moved on to the search index's writer, not copied.
Status stage_document_block(IndexRunStaging& staging, DocumentBlockRecord block);
Status stage_document_block(IndexRunStaging& staging, DocumentBlockRecord block, std::vector<BlockAnchorSpan> anchors);
// Waits until everything staged so far is written: the staging's first
// failure. A walk settles before it stores anything of its own, so a run
// whose staging fails stores what it would have stored had it failed at once.
Status settle_staged_rows(IndexRunStaging& staging);

// For tests: while one lives, rows are staged on the calling thread as they
// come (no writer thread), and with `fail_at_block` a block whose id ends
// with it fails to stage (with "", the first block staged).
class ScopedStagingForTests {
 public:
  explicit ScopedStagingForTests(bool on_calling_thread, std::optional<std::string> fail_at_block = std::nullopt);
  ~ScopedStagingForTests();
  ScopedStagingForTests(const ScopedStagingForTests&) = delete;
  ScopedStagingForTests& operator=(const ScopedStagingForTests&) = delete;
};
inline constexpr const char* kStagingFailureForTests = "staging failed (a test's failure)";

// Every canonical row, block (with its mirror row and search index entry)
// and anchor of the workspace replaced by the staged ones, all in one
// transaction (the search index's file put in place once it committed).
// `visual_rows` are the staged rows that carry a
// visual manifest, stored already by the file indexing: their units and
// evidence are written again, keeping their attempts.
Status replace_index_with_staged(AppState& state, IndexRunStaging& staging,
                                 const std::vector<CanonicalDocumentRow>& visual_rows);

// For a run that walked with the stored documents: the documents of
// `stored` that no file kept (`kept`), and every staged one, replaced by the
// staged rows, with their blocks, mirror rows, search index entries and
// anchors; the kept documents' rows stay as they are. The search index is
// changed in place in the same transaction as the catalog, unless it does
// not hold the blocks it should or the file indexing stored visual
// documents in this run (their blocks were replaced already): then it is
// rewritten from the block table once the catalog is committed.
// `visual_rows` as for `replace_index_with_staged`.
Status replace_changed_with_staged(AppState& state, IndexRunStaging& staging, const StoredDocuments& stored,
                                   const std::unordered_set<std::string>& kept,
                                   const std::vector<CanonicalDocumentRow>& visual_rows);

// The staged blocks (with their mirror rows and search index entries) and
// anchors in place of the workspace's, or of one source's with an id.
Status replace_blocks_with_staged(AppState& state, IndexRunStaging& staging,
                                  const std::optional<std::string>& source_id);

}  // namespace zarvo
