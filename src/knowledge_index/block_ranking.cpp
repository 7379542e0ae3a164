// Block search ranking and the cross-encoder rerank.
#include "knowledge_index/block_ranking.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/unicode_lower.h"
#include "http_utils/curl_json.h"
#include "json/json_parse.h"
#include "logging/redaction_registry.h"

namespace zarvo {

namespace {

constexpr double kRankOffset = 61;
constexpr double kSemanticLaneWeight = 0.9;
constexpr double kFusionWeight = 250;
constexpr double kSemanticWeight = 12;
constexpr size_t kRerankCandidates = 80;
constexpr double kRerankBonus = 24;
constexpr uint64_t kRerankReplyBytes = 16ull << 20;

double document_type_weight(const std::optional<std::string>& type) {
  const std::string t = type.value_or("general");
  if (t == "law") return 16;
  if (t == "regulation") return 13;
  if (t == "judicial-interpretation") return 12;
  if (t == "case") return 9;
  if (t == "contract") return 5;
  if (t == "internal-policy") return 3;
  if (t == "commentary") return 1;
  return 0;
}

double ocr_adjustment(const std::string& origin, const std::optional<double>& confidence) {
  if (origin == "visual_llm") return 1;
  if (origin != "ocr") return 0;
  if (!confidence) return -8;
  if (*confidence >= 0.9) return -0.5;
  if (*confidence >= 0.75) return -2;
  if (*confidence >= 0.6) return -5;
  return -10;
}

std::vector<std::string> text_list(const std::string& json) {
  auto parsed = parse_bounded_json(json);
  std::vector<std::string> out;
  if (!parsed.ok() || !parsed->is_array()) return out;
  for (const Json& e : *parsed) {
    if (!e.is_string()) return {};
    out.push_back(e.get<std::string>());
  }
  return out;
}

uint64_t timeout_setting(const Json& settings) {
  constexpr uint64_t kDefault = 30;
  auto value = json_count_member(settings, "rerank_timeout_seconds");
  if (!value) return kDefault;
  return std::clamp<uint64_t>(*value, 5, 120);
}

std::map<std::string, double> reply_scores(const Json& reply) {
  std::map<std::string, double> scores;
  if (!reply.is_object()) return scores;
  const Json* list = nullptr;
  for (const char* key : {"scores", "results", "data"})
    if (auto found = reply.find(key); found != reply.end()) {
      list = &*found;
      break;
    }
  if (!list || !list->is_array()) return scores;
  for (const Json& element : *list) {
    if (!element.is_object()) continue;
    auto id = element.find("blockId");
    if (id == element.end()) id = element.find("block_id");
    auto score = element.find("score");
    if (score == element.end()) score = element.find("relevance");
    if (id == element.end() || score == element.end() || !id->is_string() || !score->is_number()) continue;
    scores[id->get<std::string>()] = score->get<double>();
  }
  return scores;
}

bool is_http_endpoint(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

Json optional_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }
Json optional_json(const std::optional<int64_t>& value) { return value ? Json(*value) : Json(); }

}  // namespace

double block_quality_prior(bool has_page, const std::string& block_type, const std::string& content_origin,
                           const std::optional<double>& confidence) {
  double prior = 0;
  if (has_page) prior += 1.5;
  if (block_type == "plain-text" || block_type == "docx-body" || block_type == "pdf-page" || block_type == "ocr-page")
    prior += 1;
  if (content_origin == "visual_llm" || block_type.rfind("image.", 0) == 0) prior += 0.8;
  if (content_origin == "ocr") {
    if (!confidence) prior -= 1;
    else if (*confidence >= 0.9) prior += 0.6;
    else if (*confidence >= 0.75) prior += 0.2;
    else if (*confidence >= 0.6) prior -= 0.6;
    else prior -= 1.5;
  }
  return prior;
}

double block_legal_score(const DocumentBlockCandidate& block, const std::string& today) {
  double score = 0.125 * static_cast<double>(block.authority_level.value_or(0));
  score += document_type_weight(block.document_type);
  if (block.expiry_date && *block.expiry_date <= today) score -= 10;
  if (block.effective_date) score += *block.effective_date <= today ? 3 : -4;
  if (block.is_superseded) score -= 18;
  return score;
}

double language_match_score(QueryLanguage query, const std::optional<std::string>& block_language) {
  if (!block_language) return 0;
  const std::string l = text_ascii_lower(trim_view(*block_language));
  enum { none, zh, en, multi } cls = none;
  if (l == "zh" || l == "zh-cn" || l == "zh-hans" || l == "chinese" || l == "中文") cls = zh;
  else if (l == "en" || l == "en-us" || l == "en-gb" || l == "english") cls = en;
  else if (l == "multilingual" || l == "bilingual" || l == "mixed") cls = multi;
  switch (query) {
    case QueryLanguage::zh: return cls == zh ? 6 : cls == multi ? 2.5 : 0;
    case QueryLanguage::en: return cls == en ? 6 : cls == multi ? 2.5 : 0;
    case QueryLanguage::mixed: return cls == multi ? 5 : cls == none ? 0 : 1.5;
    case QueryLanguage::other: return 0;
  }
  return 0;
}

std::string block_snippet(const std::string& text, const std::string& lowered_query, size_t length) {
  const std::string lowered = unicode_lower(text);
  size_t start_char = 0;
  size_t at = lowered_query.empty() ? std::string::npos : lowered.find(lowered_query);
  if (at != std::string::npos) {
    const size_t p = text_char_count(std::string_view(lowered).substr(0, at));
    start_char = p > length / 4 ? p - length / 4 : 0;
  }
  // Skip `start_char` characters of the text itself.
  std::string_view rest = text;
  for (size_t i = 0; i < start_char && !rest.empty(); ++i) rest.remove_prefix(text_char_length_at(rest, 0));
  return trim_text(text_char_prefix(rest, length));
}

Json rerank_candidate_json(const RankedDocumentBlock& r) {
  return Json{{"blockId", r.block_id},
              {"legalMetadata", Json{{"authority", optional_json(r.authority)},
                                     {"authorityLevel", optional_json(r.authority_level)},
                                     {"documentType", optional_json(r.document_type)},
                                     {"effectiveDate", optional_json(r.effective_date)},
                                     {"expiryDate", optional_json(r.expiry_date)},
                                     {"isSuperseded", r.is_superseded},
                                     {"jurisdiction", optional_json(r.jurisdiction)}}},
              {"page", optional_json(r.page)},
              {"path", r.path},
              {"text", r.snippet},
              {"title", optional_json(r.title)}};
}

std::optional<RerankSettings> read_rerank_settings(const Json& settings) {
  if (!settings.is_object()) return std::nullopt;
  RerankSettings out;
  auto endpoint = json_non_empty_string(settings, "rerank_endpoint");
  if (!endpoint) endpoint = json_non_empty_string(settings, "cross_encoder_rerank_endpoint");
  if (!endpoint) return std::nullopt;
  out.endpoint = *endpoint;
  out.api_key = json_non_empty_string(settings, "rerank_api_key");
  out.model = json_non_empty_string(settings, "rerank_model");
  out.timeout_seconds = timeout_setting(settings);
  return out;
}

namespace {

// The rerank, with `fill_texts` giving the blocks sent out their fields and
// snippets first; its failure is the only one passed on (the service's
// leave the results unchanged).
Status rerank_results(std::vector<RankedDocumentBlock>& results, const std::string& query, AppState& state,
                      const std::function<Status(const std::vector<RankedDocumentBlock*>&)>& fill_texts) {
  auto settings = read_app_settings(state);
  if (!settings.ok()) return {};
  std::optional<RerankSettings> rerank = read_rerank_settings(*settings);
  if (!rerank || !is_http_endpoint(rerank->endpoint)) return {};
  if (rerank->api_key) register_secret_value(*rerank->api_key);
  // The best 80 by total go out; only their snippets leave.
  std::vector<RankedDocumentBlock*> best;
  for (auto& r : results) best.push_back(&r);
  std::stable_sort(best.begin(), best.end(), [](auto* a, auto* b) { return a->total_score > b->total_score; });
  if (best.size() > kRerankCandidates) best.resize(kRerankCandidates);
  if (best.empty()) return {};
  ZARVO_TRY_STATUS(fill_texts(best));
  Json candidates = Json::array();
  for (const auto* r : best) candidates.push_back(rerank_candidate_json(*r));
  CurlJsonRequest request;
  request.method = "POST";
  request.url = rerank->endpoint;
  request.bearer_key = rerank->api_key;
  request.body = Json{{"candidates", std::move(candidates)}, {"model", optional_json(rerank->model)}, {"query", query}};
  request.timeout_seconds = rerank->timeout_seconds;
  request.max_reply_bytes = kRerankReplyBytes;
  request.transport_retry = true;
  auto reply = curl_json_request(request);
  if (!reply.ok()) return {};
  std::map<std::string, double> scores = reply_scores(reply->body);
  for (RankedDocumentBlock& r : results) {
    auto found = scores.find(r.block_id);
    if (found == scores.end()) continue;
    const double bonus = kRerankBonus * std::clamp(found->second, 0.0, 1.0);
    r.rerank_score += bonus;
    r.total_score += bonus;
    if (std::find(r.retrieval_lanes.begin(), r.retrieval_lanes.end(), "external-rerank") == r.retrieval_lanes.end())
      r.retrieval_lanes.push_back("external-rerank");
  }
  return {};
}

}  // namespace

void rerank_block_results(std::vector<RankedDocumentBlock>& results, const std::string& query, AppState& state) {
  (void)rerank_results(results, query, state, [](const std::vector<RankedDocumentBlock*>&) { return Status(); });
}

Result<std::vector<RankedDocumentBlock>> rank_block_candidates(AppState& state, const BlockRankingInput& input) {
  // Each candidate's scores, lanes and what the order reads; the rest of its
  // fields only for the blocks a rerank sends out and those the answer keeps.
  std::vector<RankedDocumentBlock> results;
  results.reserve(input.candidates.size());
  for (size_t i = 0; i < input.candidates.size(); ++i) {
    const DocumentBlockCandidate& c = *input.candidates[i];
    RankedDocumentBlock r;
    r.block_id = c.block_id, r.path = c.path, r.block_index = c.block_index;
    r.lexical_score = c.lexical_score, r.bm25_score = c.bm25_score;
    r.semantic_score = input.hybrid ? vector_similarity(input.query_vector, c.semantic_vector_json) : 0;
    r.legal_score = block_legal_score(c, input.today);
    r.language_match_score = language_match_score(input.query_language, c.language);
    const std::optional<size_t>& lexical = input.lexical_ranks[i];
    const std::optional<size_t>& semantic = input.semantic_ranks[i];
    if (lexical) r.fusion_score += 1.0 / (kRankOffset + static_cast<double>(*lexical));
    if (input.hybrid && semantic)
      r.fusion_score += kSemanticLaneWeight / (kRankOffset + static_cast<double>(*semantic));
    const double prior = block_quality_prior(c.page.has_value(), c.block_type, c.content_origin, c.ocr_confidence);
    if (lexical) r.retrieval_lanes.push_back("lexical");
    if (semantic) r.retrieval_lanes.push_back("semantic");
    if (r.language_match_score > 0) r.retrieval_lanes.push_back("language-match");
    r.rerank_score = prior + r.legal_score;
    r.rerank_score += ocr_adjustment(c.content_origin, c.ocr_confidence);
    r.total_score = kFusionWeight * r.fusion_score;
    r.total_score += kSemanticWeight * r.semantic_score + r.lexical_score;
    r.total_score += r.language_match_score;
    r.total_score += r.rerank_score;
    results.push_back(std::move(r));
  }
  auto fill_fields = [&](RankedDocumentBlock& r, const DocumentBlockCandidate& c) {
    r.document_id = c.document_id, r.source_id = c.source_id, r.source_name = c.source_name;
    r.root_path = c.root_path, r.absolute_path = c.absolute_path, r.content_origin = c.content_origin;
    r.evidence_refs_json = c.evidence_refs_json, r.block_type = c.block_type, r.file_extension = c.file_extension;
    r.title = c.title, r.language = c.language, r.visual_unit_id = c.visual_unit_id;
    r.source_document_id = c.source_document_id, r.jurisdiction = c.jurisdiction, r.authority = c.authority;
    r.effective_date = c.effective_date, r.expiry_date = c.expiry_date, r.document_type = c.document_type;
    r.ocr_confidence = c.ocr_confidence, r.authority_level = c.authority_level, r.page = c.page;
    r.line_start = c.line_start, r.line_end = c.line_end, r.is_superseded = c.is_superseded;
    r.section_path = text_list(c.section_path_json);
    r.snippet = block_snippet(c.text, input.lowered_query, input.snippet_length);
  };
  auto read_whole = [&](const std::vector<size_t>& places) -> Status {
    return input.read_whole ? input.read_whole(places) : Status();
  };
  // The rerank keeps the results in place: each is its candidate's.
  ZARVO_TRY_STATUS(
      rerank_results(results, input.query, state, [&](const std::vector<RankedDocumentBlock*>& sent) -> Status {
        std::vector<size_t> places;
        places.reserve(sent.size());
        for (const RankedDocumentBlock* r : sent) places.push_back(static_cast<size_t>(r - results.data()));
        ZARVO_TRY_STATUS(read_whole(places));
        for (size_t i = 0; i < sent.size(); ++i) fill_fields(*sent[i], *input.candidates[places[i]]);
        return {};
      }));
  // The final order as a stable sort of the results gives it, taken on
  // their places, so that only the results kept are moved.
  std::vector<size_t> order(results.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    const RankedDocumentBlock& a = results[x];
    const RankedDocumentBlock& b = results[y];
    if (a.total_score > b.total_score) return true;
    if (a.total_score < b.total_score) return false;
    if (a.lexical_score > b.lexical_score) return true;
    if (a.lexical_score < b.lexical_score) return false;
    if (a.path != b.path) return a.path < b.path;
    return a.block_index < b.block_index;
  });
  if (order.size() > input.limit) order.resize(input.limit);
  ZARVO_TRY_STATUS(read_whole(order));
  std::vector<RankedDocumentBlock> kept;
  kept.reserve(order.size());
  for (size_t i : order) {
    kept.push_back(std::move(results[i]));
    fill_fields(kept.back(), *input.candidates[i]);
  }
  return kept;
}

}  // namespace zarvo
