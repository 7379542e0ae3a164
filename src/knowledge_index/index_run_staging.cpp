// The staging of a full index run.
#include "knowledge_index/index_run_staging.h"

#include <sqlite3.h>

#include <string>

#include "knowledge_index/citation_anchors.h"
#include "knowledge_index/document_block_rows.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/visual_unit_store.h"

namespace zarvo {
namespace {

constexpr const char* kStagedDocuments = "run_documents";
constexpr const char* kStagedBlocks = "run_blocks";
constexpr const char* kStagedAnchors = "run_anchors";

// The staged documents and blocks take the columns of the catalog's own; a
// staged anchor only its own fields and its block's row (the rest is its
// block's, joined back in when the anchors are copied). The temporary
// store is a file, never memory. The run's writes go to them in one deferred
// transaction, which touches only the temporary file: the catalog stays free
// for every other writer until the replace. The temporary store's page cache
// holds a large run's pages (the default's few megabytes would be written out
// and read back while the run still fills them), and so does the catalog's
// while the replace copies them in.
constexpr const char* kStagingSetup =
    "PRAGMA temp_store = FILE;"
    "PRAGMA temp.cache_size = -65536;"
    "PRAGMA main.cache_size = -65536;"
    "CREATE TEMP TABLE run_documents AS SELECT * FROM knowledge_canonical_documents WHERE 0;"
    "CREATE TEMP TABLE run_blocks AS SELECT " KNOWLEDGE_BLOCK_FULL_COLUMNS " FROM knowledge_document_blocks WHERE 0;"
    "CREATE INDEX temp.run_blocks_id ON run_blocks(block_id);"
    "CREATE TEMP TABLE run_anchors (block_row INTEGER NOT NULL, anchor_id TEXT NOT NULL, char_start INTEGER NOT NULL, "
    "char_end INTEGER NOT NULL, line_start INTEGER NOT NULL, line_end INTEGER NOT NULL, quote_text TEXT NOT NULL, "
    "normalized_quote_text TEXT NOT NULL);"
    "BEGIN";


}  // namespace

Result<IndexRunStaging> open_index_run_staging(AppState& state) {
  ZARVO_TRY_ASSIGN(CatalogConnection db, ensure_and_open_knowledge_catalog(state));
  db.keep_out_of_pool();  // its temporary tables and store die with it
  ZARVO_TRY_STATUS(db.exec(kStagingSetup));
  return IndexRunStaging{std::move(db), 0, nullptr};
}

Status feed_block_search_index_while_staging(AppState& state, IndexRunStaging& staging) {
  ZARVO_TRY_ASSIGN(staging.search_feed, BlockSearchIndexFeed::open(state));
  return {};
}

Status stage_document_row(IndexRunStaging& staging, const CanonicalDocumentRow& row) {
  return insert_canonical_document_row_into(staging.db, kStagedDocuments, row);
}

Status stage_document_block(IndexRunStaging& staging, const DocumentBlockRecord& block) {
  return stage_document_block(staging, block, block_anchor_spans(block));
}

Status stage_document_block(IndexRunStaging& staging, const DocumentBlockRecord& block,
                            const std::vector<BlockAnchorSpan>& anchors) {
  ZARVO_TRY_STATUS(insert_block_row_into(staging.db, kStagedBlocks, block));
  const int64_t block_row = sqlite3_last_insert_rowid(staging.db.handle());
  ZARVO_TRY_STATUS(insert_staged_block_anchors(staging.db, kStagedAnchors, block_row, anchors));
  if (staging.search_feed) ZARVO_TRY_STATUS(staging.search_feed->add(block));
  ++staging.blocks;
  return {};
}

Status replace_index_with_staged(AppState& state, IndexRunStaging& staging,
                                 const std::vector<CanonicalDocumentRow>& visual_rows) {
  CatalogConnection& db = staging.db;
  ZARVO_TRY_STATUS(db.exec("COMMIT"));
  ZARVO_TRY_ASSIGN(VisualRetryCounts counts, load_visual_retry_counts(db));
  ZARVO_TRY_ASSIGN(VisualUnitAttempts kept, load_visual_unit_attempts(db, visual_rows));
  const std::string copy_documents = std::string("INSERT OR REPLACE INTO knowledge_canonical_documents (") +
                                     kCanonicalDocumentColumns + ") SELECT " + kCanonicalDocumentColumns + " FROM " +
                                     kStagedDocuments + " ORDER BY rowid";
  ZARVO_TRY_STATUS(in_transaction(db, [&]() -> Status {
    ZARVO_TRY_STATUS(db.exec("DELETE FROM knowledge_visual_evidence; DELETE FROM knowledge_visual_units;"
                             "DELETE FROM knowledge_canonical_documents;"));
    ZARVO_TRY_STATUS(db.exec(copy_documents.c_str()));
    return insert_visual_units_and_evidence(db, visual_rows, counts, kept);
  }));
  return replace_blocks_with_staged(state, staging, std::nullopt);
}

Status replace_blocks_with_staged(AppState& state, IndexRunStaging& staging, const std::optional<std::string>& source_id) {
  CatalogConnection& db = staging.db;
  if (sqlite3_get_autocommit(db.handle()) == 0) ZARVO_TRY_STATUS(db.exec("COMMIT"));  // the staging's own
  const std::string copy_anchors = std::string("INSERT INTO knowledge_citation_anchors (") + kCitationAnchorColumns +
                                   ") SELECT " + kStagedAnchorSelection + " FROM " + kStagedAnchors + " a JOIN " +
                                   kStagedBlocks + " b ON b.rowid = a.block_row ORDER BY a.rowid";
  if (!source_id) {
    ZARVO_TRY_STATUS(replace_all_document_blocks_from_table(state, db, kStagedBlocks, staging.search_feed.get()));
    ZARVO_TRY_STATUS(in_transaction(db, [&]() -> Status {
      ZARVO_TRY_STATUS(db.exec("DELETE FROM knowledge_citation_anchors"));
      return db.exec(copy_anchors.c_str());
    }));
    empty_catalog_log(db);
    return {};
  }
  // One source: its rows replaced, then the mirror and the search index
  // again from the table.
  const std::string copy_blocks = "INSERT INTO knowledge_document_blocks (" KNOWLEDGE_BLOCK_FULL_COLUMNS
                                  ") SELECT " KNOWLEDGE_BLOCK_FULL_COLUMNS " FROM " +
                                  std::string(kStagedBlocks) + " ORDER BY rowid";
  ZARVO_TRY_STATUS(in_transaction(db, [&]() -> Status {
    ZARVO_TRY_ASSIGN(CatalogStatement * remove, db.cached("DELETE FROM knowledge_document_blocks WHERE source_id = ?1"));
    ZARVO_TRY_STATUS(remove->bind(1, *source_id).run());
    return db.exec(copy_blocks.c_str());
  }));
  ZARVO_TRY_STATUS(rebuild_all_fts(state));
  ZARVO_TRY_STATUS(in_transaction(db, [&]() -> Status {
    ZARVO_TRY_ASSIGN(CatalogStatement * remove, db.cached("DELETE FROM knowledge_citation_anchors WHERE source_id = ?1"));
    ZARVO_TRY_STATUS(remove->bind(1, *source_id).run());
    return db.exec(copy_anchors.c_str());
  }));
  empty_catalog_log(db);
  return {};
}

}  // namespace zarvo
