// Document block writers and the full-text mirror.
#include "knowledge_index/document_block_writers.h"

#include <set>

#include "core/cancel_scope.h"

#include "knowledge_index/block_search_index.h"
#include "knowledge_index/block_supplement.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/document_block_rows.h"
#include "knowledge_index/schema.h"

namespace zarvo {

namespace {

constexpr const char* kInsertBlock =
    "INSERT INTO knowledge_document_blocks (block_id, document_id, source_id, source_name, root_path, "
    "absolute_path, relative_path, file_extension, title, language, content_origin, ocr_confidence, "
    "visual_unit_id, source_document_id, evidence_refs_json, jurisdiction, authority, authority_level, "
    "effective_date, expiry_date, document_type, is_superseded, page, block_type, section_path_json, block_index, "
    "line_start, line_end, text, normalized_text, semantic_vector_json, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, "
    "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, "
    "?28, ?29, ?30, ?31, ?32)";
constexpr const char* kInsertMirror =
    "INSERT INTO knowledge_document_blocks_fts (block_id, source_id, title, text, normalized_text, relative_path) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kMirrorCopy =
    "INSERT INTO knowledge_document_blocks_fts (block_id, source_id, title, text, normalized_text, relative_path) "
    "SELECT block_id, source_id, title, text, normalized_text, relative_path FROM knowledge_document_blocks";
constexpr const char* kMirrorCopyOfSource =
    "INSERT INTO knowledge_document_blocks_fts (block_id, source_id, title, text, normalized_text, relative_path) "
    "SELECT block_id, source_id, title, text, normalized_text, relative_path FROM knowledge_document_blocks "
    "WHERE source_id = ?1";

// The block's texts are read in place: the record outlives the step.
Status bind_block_row(SqliteStatement* row, const DocumentBlockRecord& b) {
  row->bind_in_place(1, b.block_id).bind_in_place(2, b.document_id).bind_in_place(3, b.source_id);
  row->bind_in_place(4, b.source_name).bind_in_place(5, b.root_path).bind_in_place(6, b.absolute_path);
  row->bind_in_place(7, b.relative_path).bind_in_place(8, b.file_extension).bind_in_place(9, b.title);
  row->bind_in_place(10, b.language).bind_in_place(11, b.content_origin).bind_double(12, b.ocr_confidence);
  row->bind_in_place(13, b.visual_unit_id).bind_in_place(14, b.source_document_id);
  row->bind_in_place(15, b.evidence_refs_json).bind_in_place(16, b.jurisdiction).bind_in_place(17, b.authority);
  row->bind(18, b.authority_level).bind_in_place(19, b.effective_date).bind_in_place(20, b.expiry_date);
  row->bind_in_place(21, b.document_type).bind(22, int64_t{b.is_superseded ? 1 : 0}).bind(23, b.page);
  row->bind_in_place(24, b.block_type).bind_in_place(25, b.section_path_json).bind(26, b.block_index);
  row->bind(27, b.line_start).bind(28, b.line_end).bind_in_place(29, b.text).bind_in_place(30, b.normalized_text);
  row->bind_in_place(31, b.semantic_vector_json).bind_in_place(32, b.updated_at);
  return row->run();
}

Status insert_block(SqliteConnection& db, const DocumentBlockRecord& b, bool with_mirror) {
  ZARVO_TRY_ASSIGN(SqliteStatement * row, db.cached(kInsertBlock));
  ZARVO_TRY_STATUS(bind_block_row(row, b));
  if (!with_mirror) return {};
  ZARVO_TRY_ASSIGN(SqliteStatement * mirror, db.cached(kInsertMirror));
  mirror->bind(1, b.block_id).bind(2, b.source_id).bind(3, b.title).bind(4, b.text).bind(5, b.normalized_text);
  return mirror->bind(6, b.relative_path).run();
}

Status run_with_text(SqliteConnection& db, const char* sql, const std::string& value) {
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached(sql));
  return stmt->bind(1, value).run();
}

}  // namespace

std::string block_row_insert_sql(std::string_view table) {
  return "INSERT INTO " + std::string(table) +
         " (" KNOWLEDGE_BLOCK_FULL_COLUMNS
         ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, "
         "?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32)";
}

Status insert_block_row_into(SqliteConnection& db, std::string_view table, const DocumentBlockRecord& block) {
  ZARVO_TRY_ASSIGN(SqliteStatement * row, db.cached(block_row_insert_sql(table)));
  return bind_block_row(row, block);
}

Status insert_block_row_with(SqliteStatement& insert, const DocumentBlockRecord& block) {
  insert.clear();
  return bind_block_row(&insert, block);
}

Status replace_all_document_blocks_from_table(AppState& state, SqliteConnection& db, std::string_view table,
                                              BlockSearchIndexFeed* feed, const std::function<Status()>& with_blocks) {
  const std::string from = " FROM " + std::string(table) + " ORDER BY rowid";
  const std::string copy_rows = "INSERT INTO knowledge_document_blocks (" KNOWLEDGE_BLOCK_FULL_COLUMNS
                                ") SELECT " KNOWLEDGE_BLOCK_FULL_COLUMNS +
                                from;
  const std::string copy_mirror =
      "INSERT INTO knowledge_document_blocks_fts (block_id, source_id, title, text, normalized_text, relative_path) "
      "SELECT block_id, source_id, title, text, normalized_text, relative_path" +
      from;
  std::optional<SqliteTransaction> transaction;
  auto write = [&]() -> Status {
    ZARVO_TRY_ASSIGN(SqliteTransaction begun, SqliteTransaction::begin(db));
    transaction.emplace(std::move(begun));
    ZARVO_TRY_STATUS(clear_all_document_blocks(db));
    ZARVO_TRY_STATUS(db.exec("DELETE FROM knowledge_document_blocks_fts"));
    ZARVO_TRY_STATUS(db.exec(copy_rows.c_str()));
    ZARVO_TRY_STATUS(db.exec(copy_mirror.c_str()));
    if (with_blocks) ZARVO_TRY_STATUS(with_blocks());
    return Status{};
  };
  auto commit = [&]() -> Status { return transaction->commit(); };
  // The feed's writer ends its file while the rows are copied; the copy
  // commits only once both are done.
  if (feed) return feed->finish_and_replace(state, write, commit);
  return write_block_search_index_from_table(state, db, std::string(table), "rowid", [&]() -> Status {
    ZARVO_TRY_STATUS(write());
    return commit();
  });
}

// The index is written from the list itself, beside the transaction. The
// workspace's rewrite turn is held from before the transaction to the index's
// replacement, so a rewrite that reads the table waits for this one and sees
// its rows, and no older list ever replaces a newer index.
Status replace_all_document_blocks(AppState& state, const std::vector<DocumentBlockRecord>& blocks) {
  return write_block_search_index_after(state, blocks, [&] {
    return in_catalog_transaction(state, [&](SqliteConnection& db) -> Status {
      ZARVO_TRY_STATUS(clear_all_document_blocks(db));
      ZARVO_TRY_STATUS(db.exec("DELETE FROM knowledge_document_blocks_fts"));
      for (const DocumentBlockRecord& block : blocks) {
        if (cancel_requested()) return Error{kWorkStoppedText};
        ZARVO_TRY_STATUS(insert_block(db, block, true));
      }
      return {};
    });
  });
}

Status replace_source_blocks(AppState& state, const std::string& source_id,
                             const std::vector<DocumentBlockRecord>& blocks) {
  ZARVO_TRY_STATUS(in_catalog_transaction(state, [&](SqliteConnection& db) -> Status {
    ZARVO_TRY_STATUS(run_with_text(db, "DELETE FROM knowledge_document_blocks WHERE source_id = ?1", source_id));
    for (const DocumentBlockRecord& block : blocks) ZARVO_TRY_STATUS(insert_block(db, block, false));
    return {};
  }));
  return rebuild_all_fts(state);
}

Status replace_document_blocks(AppState& state, const std::vector<DocumentBlockRecord>& blocks,
                               bool rebuild_search_index) {
  if (blocks.empty()) return {};
  ZARVO_TRY_STATUS(in_catalog_transaction(state, [&](SqliteConnection& db) -> Status {
    std::set<std::string> documents;
    for (const DocumentBlockRecord& block : blocks) documents.insert(block.document_id);
    for (const std::string& document : documents) {
      ZARVO_TRY_STATUS(run_with_text(db,
                                     "DELETE FROM knowledge_document_blocks_fts WHERE block_id IN (SELECT block_id "
                                     "FROM knowledge_document_blocks WHERE document_id = ?1)",
                                     document));
      ZARVO_TRY_STATUS(run_with_text(db, "DELETE FROM knowledge_document_blocks WHERE document_id = ?1", document));
    }
    for (const DocumentBlockRecord& block : blocks) ZARVO_TRY_STATUS(insert_block(db, block, true));
    return {};
  }));
  return rebuild_search_index ? rebuild_block_search_index(state) : Status{};
}

Status delete_source_blocks(AppState& state, const std::string& source_id) {
  ZARVO_TRY_STATUS(in_catalog_transaction(state, [&](SqliteConnection& db) -> Status {
    ZARVO_TRY_STATUS(run_with_text(db, "DELETE FROM knowledge_document_blocks WHERE source_id = ?1", source_id));
    return run_with_text(db, "DELETE FROM knowledge_document_blocks_fts WHERE source_id = ?1", source_id);
  }));
  return rebuild_block_search_index(state);
}

Status delete_document_blocks(AppState& state, const std::vector<std::string>& document_ids) {
  if (document_ids.empty()) return {};
  ZARVO_TRY_STATUS(in_catalog_transaction(state, [&](SqliteConnection& db) -> Status {
    for (const std::string& document : document_ids) {
      ZARVO_TRY_STATUS(run_with_text(db,
                                     "DELETE FROM knowledge_document_blocks_fts WHERE block_id IN (SELECT block_id "
                                     "FROM knowledge_document_blocks WHERE document_id = ?1)",
                                     document));
      ZARVO_TRY_STATUS(run_with_text(db, "DELETE FROM knowledge_document_blocks WHERE document_id = ?1", document));
    }
    return Status{};
  }));
  return rebuild_block_search_index(state);
}

Status rebuild_source_fts(AppState& state, const std::optional<std::string>& source_id) {
  if (!source_id) return rebuild_all_fts(state);
  ZARVO_TRY_STATUS(in_catalog_transaction(state, [&](SqliteConnection& db) -> Status {
    ZARVO_TRY_STATUS(run_with_text(db, "DELETE FROM knowledge_document_blocks_fts WHERE source_id = ?1", *source_id));
    return run_with_text(db, kMirrorCopyOfSource, *source_id);
  }));
  return rebuild_block_search_index(state);
}

Status rebuild_all_fts(AppState& state) {
  ZARVO_TRY_STATUS(in_catalog_transaction(state, [&](SqliteConnection& db) -> Status {
    ZARVO_TRY_STATUS(db.exec("DELETE FROM knowledge_document_blocks_fts"));
    return db.exec(kMirrorCopy);
  }));
  return rebuild_block_search_index(state);
}

// The table's rows are copied by the database, never gathered in memory.
Status rebuild_block_search_index(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  return write_block_search_index_from_table(state, db, "knowledge_document_blocks",
                                             "source_id ASC, relative_path ASC, block_index ASC",
                                             [] { return Status{}; });
}

Result<int64_t> count_source_blocks(AppState& state, const std::string& source_id) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt,
                   db.cached("SELECT COUNT(*) FROM knowledge_document_blocks WHERE source_id = ?1"));
  stmt->bind(1, source_id);
  ZARVO_TRY_ASSIGN(bool row, stmt->step());
  if (!row) return int64_t{0};
  return stmt->integer(0);
}

}  // namespace zarvo

namespace zarvo {

Result<bool> source_has_blocks(AppState& state, const std::string& source_id) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  return source_has_blocks_on(db, source_id);
}

Result<bool> source_has_blocks_on(SqliteConnection& db, const std::string& source_id) {
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt,
                   db.cached("SELECT EXISTS (SELECT 1 FROM knowledge_document_blocks WHERE source_id = ?1)"));
  stmt->bind(1, source_id);
  ZARVO_TRY_ASSIGN(bool row, stmt->step());
  if (!row) return false;
  ZARVO_TRY_ASSIGN(int64_t found, stmt->integer(0));
  stmt->reset();
  return found != 0;
}

}  // namespace zarvo
