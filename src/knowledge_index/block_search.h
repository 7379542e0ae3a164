// The search over one document source's blocks: three lexical lanes (the
// FTS5 mirror, the substring supplement below the pool, the block search index), a
// semantic lane in hybrid mode, then ranking, an optional cross-encoder
// rerank and the cut to the number wanted.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/sqlite_connection.h"
#include "json/json_write.h"

namespace zarvo {

struct RankedDocumentBlock {
  std::string block_id, document_id, source_id, source_name, root_path, path, absolute_path, content_origin,
      evidence_refs_json, block_type;
  std::optional<std::string> file_extension, title, language, visual_unit_id, source_document_id, jurisdiction,
      authority, effective_date, expiry_date, document_type;
  std::optional<double> ocr_confidence;
  std::optional<int64_t> authority_level, page;
  int64_t block_index = 0, line_start = 0, line_end = 0;
  bool is_superseded = false;
  std::vector<std::string> section_path;
  std::string snippet;
  std::vector<std::string> retrieval_lanes;
  double lexical_score = 0, bm25_score = 0, semantic_score = 0, fusion_score = 0, language_match_score = 0,
         legal_score = 0, rerank_score = 0, total_score = 0;
};

struct BlockSearchRequest {
  std::string source_id;
  std::string query;
  // Whether a block's relative path takes part (the caller's glob pattern).
  std::function<bool(std::string_view path)> path_matches;
  size_t limit = 20;
  size_t snippet_length = 220;
  bool hybrid = false;
};

Result<std::vector<RankedDocumentBlock>> search_document_blocks(AppState& state, const BlockSearchRequest& request);
// The same on a catalog connection the caller holds (one connection for a
// search and what it does after, rather than one opened at each step).
Result<std::vector<RankedDocumentBlock>> search_document_blocks(AppState& state, SqliteConnection& db,
                                                                const BlockSearchRequest& request);
// The search's lanes run one after the other on the calling thread when
// true (a test hook: the reference of the search with its lanes at once).
void run_block_search_lanes_in_turn(bool in_turn);

struct BlockQueryTerms {
  std::string search_text;
  std::vector<std::string> terms;
  std::vector<std::string> expanded_terms;
};
// The search text's words and the ideograph pairs of its Chinese words.
std::vector<std::string> block_query_terms(const std::string& search_text);
BlockQueryTerms expand_query_terms(const std::string& search_text, const std::vector<std::string>& terms);
// Cosine of the query vector and a stored vector text; 0 when it is no array of numbers.
double vector_similarity(const std::vector<double>& query, std::string_view stored);

// Settings of the cross-encoder rerank, read fresh for every search.
struct RerankSettings {
  std::string endpoint;
  std::optional<std::string> api_key;
  std::optional<std::string> model;
  uint64_t timeout_seconds = 30;
};
std::optional<RerankSettings> read_rerank_settings(const Json& settings);
// The 80 best results by total go to the service; each id it scores gains
// 24 × the score clamped to 0..1. Any failure leaves the results unchanged.
void rerank_block_results(std::vector<RankedDocumentBlock>& results, const std::string& query, AppState& state);

}  // namespace zarvo
