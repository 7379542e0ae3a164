// Building the hit objects and the evidence pack; order and number of the
// ranked blocks are kept, scores copied (non-finite ones as null). The
// objects of each hit are filled member by member: a braced list builds a
// pair for each member before the object, which cost more than the rest of
// the pack.
#include "json/json_optional.h"
#include "tools/knowledge_search/evidence_pack.h"

#include <cmath>
#include <map>
#include <optional>

#include "knowledge/source_shown_name.h"
#include "knowledge_index/schema.h"
#include "tools/knowledge_search/citation_anchor_reads.h"
#include "tools/knowledge_search/knowledge_retrieval_plan.h"
#include "tools/knowledge_search/visual_evidence.h"

namespace zarvo {

namespace {

constexpr size_t kAnchorsPerHit = 3;

Json finite(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }
Json ranking(const RankedDocumentBlock& b) {
  Json scores = Json::object();
  scores["lexicalScore"] = finite(b.lexical_score);
  scores["bm25Score"] = finite(b.bm25_score);
  scores["semanticScore"] = finite(b.semantic_score);
  scores["fusionScore"] = finite(b.fusion_score);
  scores["rerankScore"] = finite(b.rerank_score);
  scores["legalScore"] = finite(b.legal_score);
  scores["languageMatchScore"] = finite(b.language_match_score);
  scores["totalScore"] = finite(b.total_score);
  return scores;
}

// The members a hit and its evidence both carry: where the block stands,
// what it came from and how it was found.
Json block_place(const RankedDocumentBlock& b, const Json& page, const Json& ocr, const Json& legal) {
  Json place = Json::object();
  place["blockId"] = b.block_id;
  place["documentId"] = b.document_id;
  place["path"] = b.path;
  place["page"] = page;
  place["blockType"] = b.block_type;
  place["sectionPath"] = b.section_path;
  place["contentOrigin"] = b.content_origin;
  place["ocrConfidence"] = ocr;
  place["legalMetadata"] = legal;
  place["retrievalLanes"] = b.retrieval_lanes;
  return place;
}

Json profile_copy(const Json& profile, const char* key) {
  auto it = profile.find(key);
  return it == profile.end() ? Json(nullptr) : *it;
}

}  // namespace

Result<EvidencePack> build_evidence_pack(AppState& state, SqliteConnection& db,
                                         const std::vector<RankedDocumentBlock>& hits, const std::string& query,
                                         bool hybrid, const QueryCues& cues) {
  const Json profile = build_query_profile(cues);
  // The model reads each source by the name the window shows it by.
  ZARVO_TRY_ASSIGN(std::vector<SpaceRecord> spaces, store_spaces(state));
  EvidencePack out;
  Json evidences = Json::array();
  // Every hit's anchors in one read.
  std::map<std::string, std::vector<CitationAnchorRecord>> anchors_of;
  if (!hits.empty()) {
    std::vector<std::string> block_ids;
    block_ids.reserve(hits.size());
    for (const RankedDocumentBlock& b : hits) block_ids.push_back(b.block_id);
    ZARVO_TRY_ASSIGN(anchors_of, find_blocks_citation_anchors_on(db, block_ids, query, kAnchorsPerHit));
  }
  const std::vector<CitationAnchorRecord> no_anchors;
  for (const RankedDocumentBlock& b : hits) {
    const auto found = anchors_of.find(b.block_id);
    const std::vector<CitationAnchorRecord>& anchors = found == anchors_of.end() ? no_anchors : found->second;
    ZARVO_TRY_ASSIGN(Json visual_evidence, load_visual_evidence(state, b.visual_unit_id, b.evidence_refs_json));
    // Each value the hit and its evidence share is moved into the evidence,
    // its last use.
    Json anchor_ids = citation_anchor_ids(anchors);
    Json anchor_objects = citation_anchors_json(anchors, spaces);
    const VisualBlockFields visual{b.content_origin,     b.source_id,
                                   b.document_id,        b.path,
                                   b.absolute_path,      b.page,
                                   b.block_type,         b.visual_unit_id,
                                   b.source_document_id, b.evidence_refs_json};
    const auto source = build_visual_source(visual);
    Json visual_source = source ? *source : Json(nullptr);
    const Json ocr = b.content_origin == "ocr" && b.ocr_confidence ? finite(*b.ocr_confidence) : Json(nullptr);
    const Json page = b.page ? Json(*b.page) : Json(nullptr);
    const Json legal = legal_metadata_json(b);
    Json hit = block_place(b, page, ocr, legal);
    hit["sourceId"] = b.source_id;
    hit["sourceName"] = shown_source_name(spaces, b.source_name);
    hit["rootPath"] = b.root_path;
    hit["absolutePath"] = b.absolute_path;
    hit["fileExtension"] = text_or_null(b.file_extension);
    hit["title"] = text_or_null(b.title);
    hit["language"] = text_or_null(b.language);
    hit["visualSource"] = visual_source;
    hit["visualSummary"] = Json(nullptr);
    if (b.content_origin == "visual_llm") {
      Json summary = Json::object();
      summary["title"] = text_or_null(b.title);
      summary["snippet"] = b.snippet;
      hit["visualSummary"] = std::move(summary);
    }
    hit["visualEvidence"] = visual_evidence;
    hit["blockIndex"] = b.block_index;
    hit["lineStart"] = b.line_start;
    hit["lineEnd"] = b.line_end;
    hit["snippet"] = b.snippet;
    hit["anchorIds"] = anchor_ids;
    hit["ranking"] = ranking(b);
    out.hits.push_back(std::move(hit));
    Json evidence = block_place(b, page, ocr, legal);
    evidence["visualSource"] = std::move(visual_source);
    evidence["visualEvidence"] = std::move(visual_evidence);
    evidence["anchorIds"] = std::move(anchor_ids);
    evidence["anchors"] = std::move(anchor_objects);
    evidence["quotePreview"] = anchors.empty() ? Json(nullptr) : Json(anchors.front().quote_text);
    evidences.push_back(std::move(evidence));
  }
  const Json plan{{"intent", profile_copy(profile, "intent")},
                  {"queryLanguage", profile_copy(profile, "language")},
                  {"retrievalMode", hybrid ? "hybrid" : "lexical"},
                  {"lexicalEngine", std::string(kKnowledgeLexicalEngine)},
                  {"lexicalFallback", "sqlite-like"},
                  {"fusion", hybrid ? "weighted-rrf" : "none"},
                  {"languageAwareRanking", true},
                  {"granularity", profile_copy(profile, "granularity")},
                  {"citationRequirement", profile_copy(profile, "citationRequirement")},
                  {"documentTypeHints", profile_copy(profile, "documentTypeHints")},
                  {"legalBiases", profile_copy(profile, "legalBiases")},
                  {"rerankers", cues.rerankers}};
  out.pack = Json{{"query", query},
                  {"queryProfile", profile},
                  {"queryPlan", plan},
                  {"evidences", std::move(evidences)},
                  {"groundingContract",
                   {{"claimField", "claim"},
                    {"anchorIdsField", "supportingAnchorIds"},
                    {"rule", "Every grounded claim must cite at least one anchorId."}}}};
  return out;
}

}  // namespace zarvo
