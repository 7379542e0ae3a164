// The ranking stage of the block search: fusion of the lane ranks, language,
// legal and quality terms, snippets, the optional rerank, the final order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "knowledge_index/block_search.h"
#include "knowledge_index/document_block_record.h"
#include "knowledge_index/query_profile.h"

namespace zarvo {

struct BlockRankingInput {
  // The candidates in the order they joined, each block once (they stay
  // with the caller), and beside each its place in the lexical and in the
  // semantic lane's order, absent when the lane did not give it.
  std::vector<const DocumentBlockCandidate*> candidates;
  std::vector<std::optional<size_t>> lexical_ranks;
  std::vector<std::optional<size_t>> semantic_ranks;
  // When the candidates were read in the ranking's form (BlockColumns), reads
  // the rest of the columns of those at these places before their fields
  // are taken: the blocks a rerank sends out and those the answer keeps.
  std::function<Status(const std::vector<size_t>& places)> read_whole;
  std::vector<double> query_vector;
  QueryLanguage query_language = QueryLanguage::other;
  std::string query;
  std::string lowered_query;
  std::string today;
  size_t snippet_length = 220;
  bool hybrid = false;
  size_t limit = 20;
};

// Best first, at most `limit`; fails only when `read_whole` does.
Result<std::vector<RankedDocumentBlock>> rank_block_candidates(AppState& state, const BlockRankingInput& input);
double block_quality_prior(bool has_page, const std::string& block_type, const std::string& content_origin,
                           const std::optional<double>& ocr_confidence);
double block_legal_score(const DocumentBlockCandidate& block, const std::string& today);
double language_match_score(QueryLanguage query, const std::optional<std::string>& block_language);
std::string block_snippet(const std::string& text, const std::string& lowered_query, size_t length);
Json rerank_candidate_json(const RankedDocumentBlock& result);

}  // namespace zarvo
