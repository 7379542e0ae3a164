// The staging of a full index run.
#include "knowledge_index/index_run_staging.h"


#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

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
// block's, joined back in when the anchors are copied). A staged block keeps
// its long texts last: the anchors' copy reads each block's short fields once
// per anchor, which then stand in the row's first page instead of behind its
// texts' overflow pages (every copy names its columns). The temporary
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
    "CREATE TEMP TABLE run_blocks AS SELECT block_id, document_id, source_id, source_name, root_path, absolute_path, "
    "relative_path, file_extension, title, language, content_origin, ocr_confidence, visual_unit_id, "
    "source_document_id, evidence_refs_json, jurisdiction, authority, authority_level, effective_date, expiry_date, "
    "document_type, is_superseded, page, block_type, section_path_json, block_index, line_start, line_end, "
    "updated_at, text, normalized_text, semantic_vector_json FROM knowledge_document_blocks WHERE 0;"
    "CREATE TEMP TABLE run_anchors (block_row INTEGER NOT NULL, anchor_id TEXT, id_tail TEXT, char_start INTEGER "
    "NOT NULL, char_end INTEGER NOT NULL, line_start INTEGER NOT NULL, line_end INTEGER NOT NULL, quote_text TEXT "
    "NOT NULL, normalized_quote_text TEXT);";

// The documents a run replaces or removes (every stored one no file kept,
// and every staged one) and their blocks as the catalog holds them, each
// with its entry's number in the search index once found.
constexpr const char* kChangeTables =
    "CREATE TEMP TABLE run_gone_documents (document_id TEXT PRIMARY KEY);"
    "CREATE TEMP TABLE run_gone_blocks (block_row INTEGER PRIMARY KEY, block_id TEXT NOT NULL, index_id INTEGER);"
    "CREATE INDEX temp.run_gone_blocks_id ON run_gone_blocks(block_id);";
constexpr const char* kGoneBlocks =
    "INSERT INTO run_gone_blocks (block_row, block_id) SELECT rowid, block_id FROM knowledge_document_blocks "
    "WHERE document_id IN (SELECT document_id FROM run_gone_documents)";

// The search index's entries of the gone blocks: under the block's own row
// number when the index was written in the table's order (a full run's),
// else found by one pass over its ids. False when one is not there: the
// index is not in step with the table.
Result<bool> find_gone_index_entries(SqliteConnection& db) {
  ZARVO_TRY_STATUS(
      db.exec("UPDATE run_gone_blocks SET index_id = block_row WHERE EXISTS (SELECT 1 FROM "
              "block_search.block_ids i WHERE i.id = run_gone_blocks.block_row AND i.block_id = "
              "run_gone_blocks.block_id)"));
  ZARVO_TRY_ASSIGN(int64_t missing, query_count(db, "SELECT COUNT(*) FROM run_gone_blocks WHERE index_id IS NULL"));
  if (missing == 0) return true;
  ZARVO_TRY_STATUS(
      db.exec("UPDATE run_gone_blocks SET index_id = f.id FROM (SELECT i.id, i.block_id FROM "
              "block_search.block_ids i WHERE i.block_id IN (SELECT block_id FROM run_gone_blocks WHERE "
              "index_id IS NULL)) AS f WHERE run_gone_blocks.index_id IS NULL AND "
              "run_gone_blocks.block_id = f.block_id"));
  ZARVO_TRY_ASSIGN(missing, query_count(db, "SELECT COUNT(*) FROM run_gone_blocks WHERE index_id IS NULL"));
  return missing == 0;
}

// A contentless index forgets an entry only when told the texts it was
// given, which the gone blocks' rows still hold.
constexpr const char* kForgetGoneIndexEntries =
    "INSERT INTO block_search.blocks (blocks, rowid, title, relative_path, text, normalized_text) "
    "SELECT 'delete', g.index_id, b.title, b.relative_path, b.text, b.normalized_text FROM run_gone_blocks g "
    "JOIN knowledge_document_blocks b ON b.rowid = g.block_row;"
    "DELETE FROM block_search.block_ids WHERE id IN (SELECT index_id FROM run_gone_blocks);";

// The mirror's rows of the gone blocks: by row number when each stands
// under its block's (the writers copy both in the same order), else by id.
Status forget_gone_mirror_rows(SqliteConnection& db) {
  ZARVO_TRY_ASSIGN(int64_t gone, query_count(db, "SELECT COUNT(*) FROM run_gone_blocks"));
  if (gone == 0) return {};
  ZARVO_TRY_ASSIGN(int64_t aligned,
                   query_count(db,
                               "SELECT COUNT(*) FROM run_gone_blocks g JOIN knowledge_document_blocks_fts_content m "
                               "ON m.id = g.block_row AND m.c0 = g.block_id"));
  if (aligned == gone)
    return db.exec("DELETE FROM knowledge_document_blocks_fts WHERE rowid IN (SELECT block_row FROM run_gone_blocks)");
  return db.exec("DELETE FROM knowledge_document_blocks_fts WHERE block_id IN (SELECT block_id FROM run_gone_blocks)");
}

// The highest row numbers of the block table, its mirror and (with
// `index`) the search index, taken before anything is removed.
struct HighestRows {
  int64_t blocks = 0, mirror = 0, index = 0;
};

Result<HighestRows> highest_rows(SqliteConnection& db, bool index) {
  HighestRows out;
  ZARVO_TRY_ASSIGN(out.blocks, query_count(db, "SELECT COALESCE(MAX(rowid), 0) FROM knowledge_document_blocks"));
  ZARVO_TRY_ASSIGN(out.mirror,
                   query_count(db, "SELECT COALESCE(MAX(id), 0) FROM knowledge_document_blocks_fts_content"));
  if (index) {
    ZARVO_TRY_ASSIGN(out.index, query_count(db, "SELECT COALESCE(MAX(id), 0) FROM block_search.block_ids"));
  }
  return out;
}

// The staged blocks copied in past every row number the tables used before
// (never one a removed row had: the full-text tables then take the new rows
// after the removed ones without writing out what they hold first), then
// into the mirror and, with `index`, the search index, each under the
// block's row number moved past the highest number that table used.
Status add_staged_blocks(SqliteConnection& db, const HighestRows& top, bool index) {
  const std::string last = std::to_string(top.blocks);
  const std::string copy_blocks =
      "INSERT INTO knowledge_document_blocks (rowid, " KNOWLEDGE_BLOCK_FULL_COLUMNS ") SELECT rowid + " + last +
      ", " KNOWLEDGE_BLOCK_FULL_COLUMNS " FROM " + std::string(kStagedBlocks) + " ORDER BY rowid";
  ZARVO_TRY_STATUS(db.exec(copy_blocks.c_str()));
  auto offset = [&](int64_t used) { return std::to_string(used > top.blocks ? used - top.blocks : 0); };
  const std::string mirror =
      "INSERT INTO knowledge_document_blocks_fts (rowid, block_id, source_id, title, text, normalized_text, "
      "relative_path) SELECT rowid + " +
      offset(top.mirror) +
      ", block_id, source_id, title, text, normalized_text, relative_path FROM knowledge_document_blocks WHERE "
      "rowid > " +
      last + " ORDER BY rowid";
  ZARVO_TRY_STATUS(db.exec(mirror.c_str()));
  if (!index) return {};
  const std::string index_offset = offset(top.index);
  const std::string entries =
      "INSERT INTO block_search.block_ids (id, block_id, source_id) SELECT rowid + " + index_offset +
      ", block_id, source_id FROM knowledge_document_blocks WHERE rowid > " + last +
      " ORDER BY rowid;"
      "INSERT INTO block_search.blocks (rowid, title, relative_path, text, normalized_text) SELECT rowid + " +
      index_offset + ", title, relative_path, text, normalized_text FROM knowledge_document_blocks WHERE rowid > " +
      last + " ORDER BY rowid;";
  return db.exec(entries.c_str());
}

Status fill_gone_documents(SqliteConnection& db, const StoredDocuments& stored,
                           const std::unordered_set<std::string>& kept) {
  ZARVO_TRY_ASSIGN(SqliteStatement * add, db.cached("INSERT OR IGNORE INTO run_gone_documents VALUES (?1)"));
  for (const std::string& id : stored.document_ids) {
    if (kept.contains(id)) continue;
    add->clear();
    ZARVO_TRY_STATUS(add->bind(1, id).run());
  }
  return db.exec("INSERT OR IGNORE INTO run_gone_documents SELECT document_id FROM run_documents");
}

std::string staged_anchor_copy() {
  return std::string("INSERT INTO knowledge_citation_anchors (") + kCitationAnchorColumns + ") SELECT " +
         kStagedAnchorSelection + " FROM " + kStagedAnchors + " a JOIN " + kStagedBlocks +
         " b ON b.rowid = a.block_row ORDER BY a.rowid";
}

// Every block, mirror row and anchor (and, with `documents`, what that
// writes) replaced by the staged ones in one transaction: the catalog's log
// takes them in one commit and is emptied once at the end, and a reader
// sees the old index or the new one, never a mix.
Status replace_every_block_with_staged(AppState& state, IndexRunStaging& staging,
                                       const std::function<Status()>& documents) {
  SqliteConnection& db = staging.db;
  if (!db.in_autocommit()) ZARVO_TRY_STATUS(sqlite_commit(db));  // the staging's own
  const std::string copy_anchors = staged_anchor_copy();
  ZARVO_TRY_STATUS(
      replace_all_document_blocks_from_table(state, db, kStagedBlocks, staging.search_feed.get(), [&]() -> Status {
        if (documents) ZARVO_TRY_STATUS(documents());
        ZARVO_TRY_STATUS(db.exec("DELETE FROM knowledge_citation_anchors"));
        return db.exec(copy_anchors.c_str());
      }));
  empty_catalog_log(db);
  return {};
}

}  // namespace

Result<IndexRunStaging> open_index_run_staging(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  db.keep_out_of_pool();  // its temporary tables and store die with it
  ZARVO_TRY_STATUS(db.exec(kStagingSetup));
  ZARVO_TRY_STATUS(sqlite_begin_deferred(db));
  return IndexRunStaging{std::move(db), 0, nullptr};
}

Status feed_block_search_index_while_staging(AppState& state, IndexRunStaging& staging) {
  ZARVO_TRY_ASSIGN(staging.search_feed, BlockSearchIndexFeed::open(state));
  return {};
}

namespace {

std::atomic<bool> staging_on_calling_thread{false};
std::atomic<bool> staging_may_fail{false};
std::string staging_fails_at_block;  // set while no run stages

Status stage_block_rows(IndexRunStaging& staging, const DocumentBlockRecord& block,
                        const std::vector<BlockAnchorSpan>& anchors) {
  if (staging_may_fail && block.block_id.ends_with(staging_fails_at_block)) return Error{kStagingFailureForTests};
  if (!staging.block_insert) {
    ZARVO_TRY_ASSIGN(staging.block_insert, staging.db.cached(block_row_insert_sql(kStagedBlocks)));
    staging.anchor_inserts = std::make_unique<StagedAnchorInserts>(staging.db, kStagedAnchors);
  }
  ZARVO_TRY_STATUS(insert_block_row_with(*staging.block_insert, block));
  const int64_t block_row = staging.db.last_insert_rowid();
  ZARVO_TRY_STATUS(staging.anchor_inserts->insert(block_row, block.block_id, anchors));
  ++staging.blocks;
  return {};
}

// On the writer's thread (or the calling one): the row into its table, a
// block with its anchors and its search index entry.
Status write_staged_row(IndexRunStaging& staging, StagedRow& row) {
  if (row.document) return insert_canonical_document_row_into(staging.db, kStagedDocuments, *row.document);
  if (!row.anchors) row.anchors = block_anchor_spans(row.block);
  ZARVO_TRY_STATUS(stage_block_rows(staging, row.block, *row.anchors));
  return staging.search_feed ? staging.search_feed->add(std::move(row.block)) : Status{};
}

Status stage_row(IndexRunStaging& staging, StagedRow&& row) {
  if (staging_on_calling_thread) return write_staged_row(staging, row);
  if (!staging.writer) {
    staging.writer =
        std::make_unique<StagedRowsWriter>([&staging](StagedRow& staged) { return write_staged_row(staging, staged); });
  }
  return staging.writer->add(std::move(row));
}

// Every staged row written and the writer ended, before the staging's
// connection is used on this thread.
Status finish_staged_rows(IndexRunStaging& staging) {
  if (!staging.writer) return {};
  Status finished = staging.writer->finish();
  staging.writer.reset();
  return finished;
}

StagedRow block_row(DocumentBlockRecord&& block) {
  StagedRow row;
  row.block = std::move(block);
  return row;
}

StagedRow block_row(DocumentBlockRecord&& block, std::vector<BlockAnchorSpan>&& anchors) {
  StagedRow row = block_row(std::move(block));
  row.anchors = std::move(anchors);
  return row;
}

}  // namespace

ScopedStagingForTests::ScopedStagingForTests(bool on_calling_thread, std::optional<std::string> fail_at_block) {
  staging_on_calling_thread = on_calling_thread;
  staging_fails_at_block = fail_at_block.value_or("");
  staging_may_fail = fail_at_block.has_value();
}

ScopedStagingForTests::~ScopedStagingForTests() {
  staging_on_calling_thread = false;
  staging_may_fail = false;
  staging_fails_at_block.clear();
}

Status stage_document_row(IndexRunStaging& staging, CanonicalDocumentRow row) {
  StagedRow staged;
  staged.document = std::move(row);
  return stage_row(staging, std::move(staged));
}

Status stage_document_block(IndexRunStaging& staging, DocumentBlockRecord block) {
  return stage_row(staging, block_row(std::move(block)));
}

Status stage_document_block(IndexRunStaging& staging, DocumentBlockRecord block, std::vector<BlockAnchorSpan> anchors) {
  return stage_row(staging, block_row(std::move(block), std::move(anchors)));
}

Status settle_staged_rows(IndexRunStaging& staging) { return staging.writer ? staging.writer->settle() : Status{}; }

Status replace_index_with_staged(AppState& state, IndexRunStaging& staging,
                                 const std::vector<CanonicalDocumentRow>& visual_rows) {
  ZARVO_TRY_STATUS(finish_staged_rows(staging));
  SqliteConnection& db = staging.db;
  ZARVO_TRY_STATUS(sqlite_commit(db));
  ZARVO_TRY_ASSIGN(VisualRetryCounts counts, load_visual_retry_counts(db));
  ZARVO_TRY_ASSIGN(VisualUnitAttempts kept, load_visual_unit_attempts(db, visual_rows));
  const std::string copy_documents = std::string("INSERT OR REPLACE INTO knowledge_canonical_documents (") +
                                     kCanonicalDocumentColumns + ") SELECT " + kCanonicalDocumentColumns + " FROM " +
                                     kStagedDocuments + " ORDER BY rowid";
  return replace_every_block_with_staged(state, staging, [&]() -> Status {
    ZARVO_TRY_STATUS(
        db.exec("DELETE FROM knowledge_visual_evidence; DELETE FROM knowledge_visual_units;"
                "DELETE FROM knowledge_canonical_documents;"));
    ZARVO_TRY_STATUS(db.exec(copy_documents.c_str()));
    return insert_visual_units_and_evidence(db, visual_rows, counts, kept);
  });
}

Status replace_changed_with_staged(AppState& state, IndexRunStaging& staging, const StoredDocuments& stored,
                                   const std::unordered_set<std::string>& kept,
                                   const std::vector<CanonicalDocumentRow>& visual_rows) {
  ZARVO_TRY_STATUS(finish_staged_rows(staging));
  SqliteConnection& db = staging.db;
  ZARVO_TRY_STATUS(sqlite_commit(db));
  ZARVO_TRY_STATUS(db.exec(kChangeTables));
  ZARVO_TRY_STATUS(fill_gone_documents(db, stored, kept));
  ZARVO_TRY_ASSIGN(VisualRetryCounts counts, load_visual_retry_counts(db));
  ZARVO_TRY_ASSIGN(VisualUnitAttempts attempts, load_visual_unit_attempts(db, visual_rows));
  const std::string copy_documents = std::string("INSERT OR REPLACE INTO knowledge_canonical_documents (") +
                                     kCanonicalDocumentColumns + ") SELECT " + kCanonicalDocumentColumns + " FROM " +
                                     kStagedDocuments + " ORDER BY rowid";
  // The visual units and facts are those of this run's visual files, as a
  // full run writes them (every visual candidate was walked again).
  ZARVO_TRY_STATUS(sqlite_in_transaction(db, [&]() -> Status {
    ZARVO_TRY_STATUS(
        db.exec("DELETE FROM knowledge_visual_evidence; DELETE FROM knowledge_visual_units;"
                "DELETE FROM knowledge_canonical_documents WHERE document_id IN (SELECT document_id "
                "FROM run_gone_documents);"));
    ZARVO_TRY_STATUS(db.exec(copy_documents.c_str()));
    return insert_visual_units_and_evidence(db, visual_rows, counts, attempts);
  }));

  // Its name kept until the file is detached.
  ZARVO_TRY_ASSIGN(HeldDatabaseName live, live_block_search_file(state));
  std::error_code ec;
  bool index_in_place = visual_rows.empty() && std::filesystem::is_regular_file(live.name, ec);
  const std::string copy_anchors = staged_anchor_copy();
  // In the workspace's rewrite turn: no rewrite of the index reads the
  // table or replaces the file meanwhile.
  return with_block_search_turn(state, [&]() -> Status {
    if (index_in_place) {
      ZARVO_TRY_ASSIGN(SqliteStatement attach, prepare_statement(db, "ATTACH DATABASE ?1 AS block_search"));
      index_in_place = attach.bind(1, live.name.string()).run().ok();
    }
    const bool attached = index_in_place;
    Status changed = sqlite_in_transaction(db, [&]() -> Status {
      ZARVO_TRY_STATUS(db.exec(kGoneBlocks));
      ZARVO_TRY_ASSIGN(HighestRows top, highest_rows(db, index_in_place));
      if (index_in_place) {
        auto found = find_gone_index_entries(db);
        index_in_place = found.ok() && *found;
        if (index_in_place) ZARVO_TRY_STATUS(db.exec(kForgetGoneIndexEntries));
      }
      ZARVO_TRY_STATUS(forget_gone_mirror_rows(db));
      ZARVO_TRY_STATUS(
          db.exec("DELETE FROM knowledge_citation_anchors WHERE block_id IN (SELECT block_id FROM "
                  "run_gone_blocks);"
                  "DELETE FROM knowledge_document_blocks WHERE rowid IN (SELECT block_row FROM "
                  "run_gone_blocks);"));
      ZARVO_TRY_STATUS(add_staged_blocks(db, top, index_in_place));
      return db.exec(copy_anchors.c_str());
    });
    if (attached) (void)db.exec("DETACH DATABASE block_search");
    ZARVO_TRY_STATUS(changed);
    if (index_in_place) return Status{};
    return rebuild_block_search_index(state);
  });
}

Status replace_blocks_with_staged(AppState& state, IndexRunStaging& staging,
                                  const std::optional<std::string>& source_id) {
  ZARVO_TRY_STATUS(finish_staged_rows(staging));
  SqliteConnection& db = staging.db;
  if (!db.in_autocommit()) ZARVO_TRY_STATUS(sqlite_commit(db));  // the staging's own
  if (!source_id) return replace_every_block_with_staged(state, staging, nullptr);
  const std::string copy_anchors = staged_anchor_copy();
  // One source: its rows replaced, then the mirror and the search index
  // again from the table.
  const std::string copy_blocks = "INSERT INTO knowledge_document_blocks (" KNOWLEDGE_BLOCK_FULL_COLUMNS
                                  ") SELECT " KNOWLEDGE_BLOCK_FULL_COLUMNS " FROM " +
                                  std::string(kStagedBlocks) + " ORDER BY rowid";
  ZARVO_TRY_STATUS(sqlite_in_transaction(db, [&]() -> Status {
    ZARVO_TRY_ASSIGN(SqliteStatement * remove, db.cached("DELETE FROM knowledge_document_blocks WHERE source_id = ?1"));
    ZARVO_TRY_STATUS(remove->bind(1, *source_id).run());
    return db.exec(copy_blocks.c_str());
  }));
  ZARVO_TRY_STATUS(rebuild_all_fts(state));
  ZARVO_TRY_STATUS(sqlite_in_transaction(db, [&]() -> Status {
    ZARVO_TRY_ASSIGN(SqliteStatement * remove,
                     db.cached("DELETE FROM knowledge_citation_anchors WHERE source_id = ?1"));
    ZARVO_TRY_STATUS(remove->bind(1, *source_id).run());
    return db.exec(copy_anchors.c_str());
  }));
  empty_catalog_log(db);
  return {};
}

}  // namespace zarvo
