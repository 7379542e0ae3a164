// The traits of a knowledge query found by cheap word cues, and their JSON
// form: intent, language, how exact the citations must be, document types,
// legal biases and the recommended retrieval mode.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

enum class QueryIntent {
  statute_lookup,
  case_search,
  contract_clause,
  evidence_fact,
  cross_file_synthesis,
  general_research
};
enum class QueryLanguage { zh, en, mixed, other };
enum class CitationRequirement { exact_anchor, prefer_exact_anchor, flexible };
enum class RetrievalGranularity { citation_span, section_block };
enum class RetrievalMode { hybrid, lexical };

constexpr std::array<std::string_view, 6> variant_names(QueryIntent) {
  return {"statute_lookup", "case_search",          "contract_clause",
          "evidence_fact",  "cross_file_synthesis", "general_research"};
}
constexpr std::array<std::string_view, 4> variant_names(QueryLanguage) { return {"zh", "en", "mixed", "other"}; }
constexpr std::array<std::string_view, 3> variant_names(CitationRequirement) {
  return {"exact_anchor", "prefer_exact_anchor", "flexible"};
}
constexpr std::array<std::string_view, 2> variant_names(RetrievalGranularity) {
  return {"citation_span", "section_block"};
}
constexpr std::array<std::string_view, 2> variant_names(RetrievalMode) { return {"hybrid", "lexical"}; }

template <class E>
std::string_view variant_text(E value) {
  return variant_names(value)[static_cast<size_t>(value)];
}

struct QueryCues {
  std::string normalized_query;
  QueryIntent intent = QueryIntent::general_research;
  QueryLanguage language = QueryLanguage::other;
  bool is_bilingual = false;
  CitationRequirement citation_requirement = CitationRequirement::flexible;
  RetrievalGranularity granularity = RetrievalGranularity::section_block;
  std::vector<std::string> document_type_hints;
  bool prefer_current_authority = false;
  bool prefer_primary_sources = false;
  bool prefer_evidence_artifacts = false;
  RetrievalMode recommended_retrieval_mode = RetrievalMode::lexical;
  std::vector<std::string> rerankers;
};

QueryCues detect_query_cues(std::string_view query);
Json build_query_profile(const QueryCues& cues);

}  // namespace zarvo
