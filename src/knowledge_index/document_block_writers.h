// The writers of the document block table: each keeps its FTS5 mirror in the
// same transaction and brings the block search index back into step after
// the commit.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "knowledge_index/block_search_index.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/document_block_record.h"
// `normalize_search_text`, shared with the memory index.
#include "memory/memory_index.h"

namespace zarvo {

Status replace_all_document_blocks(AppState& state, const std::vector<DocumentBlockRecord>& blocks);
// The same from the rows of `table` on `db` (a table of the block columns,
// read in rowid order), copied by the database: the blocks never pass
// through memory together. `db` is outside any transaction. With a `feed`
// that was given the table's rows in rowid order, its file becomes the
// search index instead of one filled from the table. `with_blocks` runs in
// the same transaction, after the blocks are in: what must change together
// with them.
Status replace_all_document_blocks_from_table(AppState& state, SqliteConnection& db, std::string_view table,
                                              BlockSearchIndexFeed* feed = nullptr,
                                              const std::function<Status()>& with_blocks = nullptr);
// One block row into `table` (a table of the block columns), no mirror row.
Status insert_block_row_into(SqliteConnection& db, std::string_view table, const DocumentBlockRecord& block);
// The same through a statement of `block_row_insert_sql(table)` kept by the
// caller, so a run that stages many blocks prepares and finds it once.
std::string block_row_insert_sql(std::string_view table);
Status insert_block_row_with(SqliteStatement& insert, const DocumentBlockRecord& block);
Status replace_source_blocks(AppState& state, const std::string& source_id,
                             const std::vector<DocumentBlockRecord>& blocks);
Status replace_document_blocks(AppState& state, const std::vector<DocumentBlockRecord>& blocks,
                               bool rebuild_search_index);
Status delete_source_blocks(AppState& state, const std::string& source_id);
Status delete_document_blocks(AppState& state, const std::vector<std::string>& document_ids);
// The mirror of one source again (all sources without an id).
Status rebuild_source_fts(AppState& state, const std::optional<std::string>& source_id);
Status rebuild_all_fts(AppState& state);
// The search index from every row of the table, read after taking the
// workspace's rewrite turn.
Status rebuild_block_search_index(AppState& state);
Result<int64_t> count_source_blocks(AppState& state, const std::string& source_id);
// Whether the source has any block: one step into the table's source index,
// whatever the source's size.
Result<bool> source_has_blocks(AppState& state, const std::string& source_id);
// The same on a catalog connection the caller holds.
Result<bool> source_has_blocks_on(SqliteConnection& db, const std::string& source_id);

}  // namespace zarvo
