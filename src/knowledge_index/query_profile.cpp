// Query cues by substring tests, and the query profile.
#include "knowledge_index/query_profile.h"

#include <initializer_list>

#include "core/utf8.h"
#include "helpers/text_basics.h"
#include "helpers/unicode_lower.h"

namespace zarvo {

namespace {

using Words = std::initializer_list<std::string_view>;

bool any_of(std::string_view text, Words words) {
  for (std::string_view word : words)
    if (text.find(word) != std::string_view::npos) return true;
  return false;
}

QueryLanguage language_of(std::string_view text) {
  bool ideograph = false, latin = false;
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = 0;
    size_t len = utf8_decode_at(text, pos, c);
    if (len == 0) {
      ++pos;
      continue;
    }
    pos += len;
    if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)) ideograph = true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) latin = true;
  }
  if (ideograph && latin) return QueryLanguage::mixed;
  if (ideograph) return QueryLanguage::zh;
  if (latin) return QueryLanguage::en;
  return QueryLanguage::other;
}

QueryIntent intent_of(std::string_view q, std::string_view lowered) {
  if (any_of(q, {"法条", "第", "条", "法规", "条例", "民法典", "劳动合同法", "article", "statute", "regulation",
                 "code"}) &&
      any_of(q, {"法", "条", "article", "statute", "regulation", "code"}))
    return QueryIntent::statute_lookup;
  if (any_of(q, {"案例", "判决", "裁判", "法院", "案号", "case", "judgment", "opinion", "holding", "precedent"}))
    return QueryIntent::case_search;
  if (any_of(q, {"总结", "归纳", "比较", "对比", "汇总", "summary", "compare", "across", "synth", "overview"}) ||
      lowered.find("multiple documents") != std::string_view::npos)
    return QueryIntent::cross_file_synthesis;
  if (any_of(q, {"合同", "条款", "协议", "违约责任", "终止", "clause", "contract", "agreement", "termination",
                 "indemnity"}))
    return QueryIntent::contract_clause;
  if (any_of(q, {"证据", "邮件", "聊天", "截图", "发票", "附件", "evidence", "email", "invoice", "message", "exhibit"}))
    return QueryIntent::evidence_fact;
  return QueryIntent::general_research;
}

}  // namespace

QueryCues detect_query_cues(std::string_view query) {
  QueryCues cues;
  cues.normalized_query = trim_text(query);
  const std::string& q = cues.normalized_query;
  const std::string lowered = unicode_lower(q);
  cues.language = language_of(q);
  cues.is_bilingual = cues.language == QueryLanguage::mixed;
  cues.intent = intent_of(q, lowered);
  const bool exact = any_of(q, {"引用", "原文", "逐字", "页码", "第", "条", "\"", "\u201C", "\u201D", "cite", "exact",
                                "quote", "verbatim", "page", "section", "clause", "article"});
  using I = QueryIntent;
  if (exact) {
    cues.citation_requirement = CitationRequirement::exact_anchor;
  } else if (cues.intent == I::statute_lookup || cues.intent == I::contract_clause || cues.intent == I::evidence_fact) {
    cues.citation_requirement = CitationRequirement::prefer_exact_anchor;
  } else if ((cues.intent == I::case_search || cues.intent == I::cross_file_synthesis) &&
             (lowered.find("quote") != std::string::npos || lowered.find("citation") != std::string::npos)) {
    cues.citation_requirement = CitationRequirement::exact_anchor;
  }
  cues.granularity = cues.citation_requirement == CitationRequirement::flexible ? RetrievalGranularity::section_block
                                                                                : RetrievalGranularity::citation_span;
  using M = RetrievalMode;
  switch (cues.intent) {
    case I::statute_lookup:
      cues.document_type_hints = {"statute", "regulation"};
      cues.prefer_current_authority = cues.prefer_primary_sources = true;
      cues.recommended_retrieval_mode = M::lexical;
      break;
    case I::case_search:
      cues.document_type_hints = {"case", "judgment"};
      cues.prefer_primary_sources = true;
      cues.recommended_retrieval_mode = M::hybrid;
      break;
    case I::contract_clause:
      cues.document_type_hints = {"contract", "policy"};
      cues.prefer_current_authority = cues.prefer_primary_sources = true;
      cues.recommended_retrieval_mode = M::lexical;
      break;
    case I::evidence_fact:
      cues.document_type_hints = {"evidence", "email", "attachment"};
      cues.prefer_current_authority = cues.prefer_primary_sources = cues.prefer_evidence_artifacts = true;
      cues.recommended_retrieval_mode =
          cues.citation_requirement == CitationRequirement::exact_anchor ? M::lexical : M::hybrid;
      break;
    case I::cross_file_synthesis:
      cues.document_type_hints = {"statute", "case", "commentary"};
      cues.prefer_current_authority = true;
      cues.recommended_retrieval_mode = M::hybrid;
      break;
    case I::general_research:
      cues.document_type_hints = {"statute", "case", "contract", "commentary"};
      cues.prefer_current_authority = cues.prefer_primary_sources = true;
      cues.recommended_retrieval_mode = cues.language == QueryLanguage::mixed ? M::hybrid : M::lexical;
      break;
  }
  cues.rerankers = {"legal-aware", "citation-aware", "confidence-aware"};
  return cues;
}

Json build_query_profile(const QueryCues& cues) {
  return Json{{"normalizedQuery", cues.normalized_query},
              {"intent", variant_text(cues.intent)},
              {"language", variant_text(cues.language)},
              {"isBilingual", cues.is_bilingual},
              {"citationRequirement", variant_text(cues.citation_requirement)},
              {"granularity", variant_text(cues.granularity)},
              {"documentTypeHints", cues.document_type_hints},
              {"legalBiases", Json{{"preferCurrentAuthority", cues.prefer_current_authority},
                                   {"preferPrimarySources", cues.prefer_primary_sources},
                                   {"preferEvidenceArtifacts", cues.prefer_evidence_artifacts}}},
              {"recommendedRetrievalMode", variant_text(cues.recommended_retrieval_mode)},
              {"rerankers", cues.rerankers}};
}

}  // namespace zarvo
