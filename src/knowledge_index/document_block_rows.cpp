// Document block rows read by position with strict storage classes.
#include "knowledge_index/document_block_rows.h"

#include <cmath>

#include "knowledge_index/schema.h"

namespace zarvo {

namespace {

Result<bool> flag(const SqliteStatement& row, int column) {
  ZARVO_TRY_ASSIGN(int64_t value, row.integer(column));
  return value != 0;
}

// Columns 0 to 28 are the same in both forms.
template <class Block>
Status read_shared_columns(const SqliteStatement& row, Block& block, std::string& path) {
  ZARVO_TRY_ASSIGN(block.block_id, row.text(0));
  ZARVO_TRY_ASSIGN(block.document_id, row.text(1));
  ZARVO_TRY_ASSIGN(block.source_id, row.text(2));
  ZARVO_TRY_ASSIGN(block.source_name, row.text(3));
  ZARVO_TRY_ASSIGN(block.root_path, row.text(4));
  ZARVO_TRY_ASSIGN(block.absolute_path, row.text(5));
  ZARVO_TRY_ASSIGN(path, row.text(6));
  ZARVO_TRY_ASSIGN(block.file_extension, row.optional_text(7));
  ZARVO_TRY_ASSIGN(block.title, row.optional_text(8));
  ZARVO_TRY_ASSIGN(block.language, row.optional_text(9));
  ZARVO_TRY_ASSIGN(block.content_origin, row.text(10));
  ZARVO_TRY_ASSIGN(block.ocr_confidence, row.optional_real(11));
  ZARVO_TRY_ASSIGN(block.visual_unit_id, row.optional_text(12));
  ZARVO_TRY_ASSIGN(block.source_document_id, row.optional_text(13));
  ZARVO_TRY_ASSIGN(block.evidence_refs_json, row.text(14));
  ZARVO_TRY_ASSIGN(block.jurisdiction, row.optional_text(15));
  ZARVO_TRY_ASSIGN(block.authority, row.optional_text(16));
  ZARVO_TRY_ASSIGN(block.authority_level, row.optional_integer(17));
  ZARVO_TRY_ASSIGN(block.effective_date, row.optional_text(18));
  ZARVO_TRY_ASSIGN(block.expiry_date, row.optional_text(19));
  ZARVO_TRY_ASSIGN(block.document_type, row.optional_text(20));
  ZARVO_TRY_ASSIGN(block.is_superseded, flag(row, 21));
  ZARVO_TRY_ASSIGN(block.page, row.optional_integer(22));
  ZARVO_TRY_ASSIGN(block.block_type, row.text(23));
  ZARVO_TRY_ASSIGN(block.section_path_json, row.text(24));
  ZARVO_TRY_ASSIGN(block.block_index, row.integer(25));
  ZARVO_TRY_ASSIGN(block.line_start, row.integer(26));
  ZARVO_TRY_ASSIGN(block.line_end, row.integer(27));
  ZARVO_TRY_ASSIGN(block.text, row.text(28));
  return {};
}

}  // namespace

Result<DocumentBlockRecord> document_block_from_row(const SqliteStatement& row) {
  DocumentBlockRecord block;
  ZARVO_TRY_STATUS(read_shared_columns(row, block, block.relative_path));
  ZARVO_TRY_ASSIGN(block.normalized_text, row.text(29));
  ZARVO_TRY_ASSIGN(block.semantic_vector_json, row.text(30));
  ZARVO_TRY_ASSIGN(block.updated_at, row.text(31));
  return block;
}

Result<DocumentBlockCandidate> search_block_from_row(const SqliteStatement& row) {
  DocumentBlockCandidate block;
  ZARVO_TRY_STATUS(read_shared_columns(row, block, block.path));
  ZARVO_TRY_ASSIGN(block.semantic_vector_json, row.text(29));
  return block;
}

double bm25_score_of_rank(double rank) {
  if (!std::isfinite(rank)) return 0.0;
  if (rank < 0) return std::min(std::fabs(rank) * 1'000'000.0, 12.0);
  return 6.0 * std::min(1.0, 1.0 / (rank + 1.0));
}

Result<DocumentBlockCandidate> ranked_block_candidate_from_row(const SqliteStatement& row) {
  ZARVO_TRY_ASSIGN(DocumentBlockCandidate block, search_block_from_row(row));
  ZARVO_TRY_ASSIGN(double rank, row.real(30));
  block.bm25_score = bm25_score_of_rank(rank);
  return block;
}

Result<std::optional<DocumentBlockRecord>> get_document_block(AppState& state, const std::string& block_id) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached("SELECT " KNOWLEDGE_BLOCK_FULL_COLUMNS
                                                     " FROM knowledge_document_blocks WHERE block_id = ?1"));
  stmt->bind(1, block_id);
  ZARVO_TRY_ASSIGN(bool row, stmt->step());
  if (!row) return std::optional<DocumentBlockRecord>();
  ZARVO_TRY_ASSIGN(DocumentBlockRecord block, document_block_from_row(*stmt));
  stmt->reset();
  return std::optional<DocumentBlockRecord>(std::move(block));
}

}  // namespace zarvo
