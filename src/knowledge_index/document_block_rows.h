// Reading document block rows by position, and one block by its id.
#pragma once

#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/document_block_record.h"

namespace zarvo {

// The full form's 32 columns and the candidate form's 30, as SELECT lists.
#define KNOWLEDGE_BLOCK_FULL_COLUMNS \
  "block_id, document_id, source_id, source_name, root_path, absolute_path, relative_path, file_extension, title, " \
  "language, content_origin, ocr_confidence, visual_unit_id, source_document_id, evidence_refs_json, " \
  "jurisdiction, authority, authority_level, effective_date, expiry_date, document_type, is_superseded, page, " \
  "block_type, section_path_json, block_index, line_start, line_end, text, normalized_text, semantic_vector_json, " \
  "updated_at"
#define KNOWLEDGE_BLOCK_CANDIDATE_COLUMN_COUNT 30
#define KNOWLEDGE_BLOCK_CANDIDATE_COLUMNS(p) \
  p "block_id, " p "document_id, " p "source_id, " p "source_name, " p "root_path, " p "absolute_path, " p \
    "relative_path, " p "file_extension, " p "title, " p "language, " p "content_origin, " p "ocr_confidence, " p \
    "visual_unit_id, " p "source_document_id, " p "evidence_refs_json, " p "jurisdiction, " p "authority, " p \
    "authority_level, " p "effective_date, " p "expiry_date, " p "document_type, " p "is_superseded, " p "page, " p \
    "block_type, " p "section_path_json, " p "block_index, " p "line_start, " p "line_end, " p "text, " p \
    "semantic_vector_json"
// The candidate form's 30 positions with only what the lexical ranking reads
// of every candidate (ids, path, title, language, text, the legal and quality
// fields, the block number); the other columns are given as their blank
// values (empty text, NULL, "[]", 0), read whole only for the blocks kept.
#define KNOWLEDGE_BLOCK_RANKING_COLUMNS(p) \
  p "block_id, '', " p "source_id, '', '', '', " p "relative_path, NULL, " p "title, " p "language, " p \
    "content_origin, " p "ocr_confidence, NULL, NULL, '[]', NULL, NULL, " p "authority_level, " p "effective_date, " p \
    "expiry_date, " p "document_type, " p "is_superseded, " p "page, " p "block_type, '[]', " p \
    "block_index, 0, 0, " p "text, '[]'"

Result<DocumentBlockRecord> document_block_from_row(const SqliteStatement& row);
Result<DocumentBlockCandidate> search_block_from_row(const SqliteStatement& row);
// The candidate columns, then the FTS5 bm25 rank at position 30.
Result<DocumentBlockCandidate> ranked_block_candidate_from_row(const SqliteStatement& row);
// The bm25 rank as a score: 0 when not finite, min(|r| × 10^6, 12) when
// negative, else 6 × min(1, 1 / (r + 1)).
double bm25_score_of_rank(double rank);

// The block with this id, absent when no row has it.
Result<std::optional<DocumentBlockRecord>> get_document_block(AppState& state, const std::string& block_id);

}  // namespace zarvo
