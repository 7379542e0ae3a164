// The retrieval stage of the block search. Statement texts are constants;
// every term is bound.
#include "knowledge_index/block_search.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <map>
#include <optional>
#include <set>

#include "core/runtime.h"
#include "core/utf8.h"
#include "helpers/unicode_lower.h"
#include "json/json_parse.h"
#include "knowledge_index/block_ranking.h"
#include "knowledge_index/block_search_index.h"
#include "knowledge_index/block_supplement.h"
#include "knowledge_index/document_block_rows.h"
#include "knowledge_index/query_profile.h"
#include "knowledge_index/schema.h"
#include "memory/memory_index.h"
#include "workspace/text_embedding.h"

namespace zarvo {

namespace {

constexpr size_t kPoolFactor = 24;
constexpr int64_t kSemanticScanRows = 1200;

#define CANDIDATE_COLUMNS KNOWLEDGE_BLOCK_CANDIDATE_COLUMNS("")

constexpr const char* kBlockById =
    "SELECT " CANDIDATE_COLUMNS " FROM knowledge_document_blocks WHERE source_id = ?1 AND block_id = ?2";
constexpr const char* kSourceScan = "SELECT " CANDIDATE_COLUMNS " FROM knowledge_document_blocks WHERE source_id = ?1 LIMIT ?2";

struct Expansion {
  std::string_view needle;
  std::initializer_list<std::string_view> words;
};
const Expansion kExpansions[] = {
    {"contract", {"合同", "协议"}}, {"breach", {"违约"}},          {"remedy", {"救济", "赔偿"}},
    {"termination", {"解除", "终止"}}, {"employment", {"劳动", "雇佣"}}, {"confidentiality", {"保密"}},
    {"合同", {"contract", "agreement"}}, {"违约", {"breach"}},        {"救济", {"remedy"}},
    {"解除", {"termination"}},        {"劳动", {"employment", "labor"}},
};

bool is_ideograph(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

std::vector<std::string_view> chars_of(std::string_view word, bool& has_ideograph) {
  std::vector<std::string_view> chars;
  size_t pos = 0;
  while (pos < word.size()) {
    char32_t c = 0;
    size_t len = utf8_decode_at(word, pos, c);
    if (len == 0) len = 1;
    if (is_ideograph(c)) has_ideograph = true;
    chars.push_back(word.substr(pos, len));
    pos += len;
  }
  return chars;
}

void sort_unique(std::vector<std::string>& texts) {
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string fts_expression(const std::vector<std::string>& items) {
  std::vector<std::string> quoted;
  for (const std::string& item : items) {
    std::string_view trimmed = item;
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) trimmed.remove_prefix(1);
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.remove_suffix(1);
    if (trimmed.empty()) continue;
    std::string q = "\"";
    for (char c : trimmed) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted.push_back(q + "\"");
  }
  sort_unique(quoted);
  std::string expression;
  for (size_t i = 0; i < quoted.size(); ++i) expression += (i ? " OR " : "") + quoted[i];
  return expression;
}

// The text-match score M of a candidate.
double text_match_score(const DocumentBlockCandidate& block, const BlockQueryTerms& terms, const std::string& lowered_query) {
  const std::string text = normalize_search_text(block.text);
  const std::string title = normalize_search_text(block.title.value_or(""));
  const std::string path = normalize_search_text(block.path);
  const std::string lowered_text = unicode_lower(block.text);
  const std::string& search = terms.search_text;
  double score = 0;
  if (!search.empty() && contains(text, search)) score += 18;
  if (!lowered_query.empty() && contains(lowered_text, lowered_query)) score += 6;
  if (!search.empty() && contains(title, search)) score += 9;
  if (!search.empty() && contains(path, search)) score += 4;
  size_t matched = 0;
  bool ideograph = false, latin = false;
  for (const std::string& term : terms.terms) {
    if (contains(text, term)) score += 5, ++matched;
    else if (contains(title, term)) score += 3.5, ++matched;
    else if (contains(path, term)) score += 2, ++matched;
    bool has_ideograph = false;
    chars_of(term, has_ideograph);
    ideograph = ideograph || has_ideograph;
    latin = latin || std::any_of(term.begin(), term.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  }
  if (matched == terms.terms.size()) score += 6;
  if (block.language == "multilingual" && ideograph && latin) score += 1.5;
  return score;
}

std::string today_utc() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

}  // namespace

std::vector<std::string> block_query_terms(const std::string& search_text) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < search_text.size()) {
    size_t end = search_text.find(' ', start);
    if (end == std::string::npos) end = search_text.size();
    if (end > start) words.push_back(search_text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> terms = words;
  for (const std::string& word : words) {
    bool has_ideograph = false;
    std::vector<std::string_view> chars = chars_of(word, has_ideograph);
    if (chars.size() < 2 || !has_ideograph) continue;
    for (size_t i = 0; i + 1 < chars.size(); ++i) terms.push_back(std::string(chars[i]) + std::string(chars[i + 1]));
  }
  sort_unique(terms);
  return terms;
}

BlockQueryTerms expand_query_terms(const std::string& search_text, const std::vector<std::string>& terms) {
  BlockQueryTerms out{search_text, terms, terms};
  const std::string lowered = unicode_lower(search_text);
  for (const Expansion& row : kExpansions)
    if (contains(lowered, row.needle))
      for (std::string_view word : row.words) out.expanded_terms.emplace_back(word);
  sort_unique(out.expanded_terms);
  return out;
}

double vector_similarity(const std::vector<double>& query, std::string_view stored) {
  auto parsed = parse_bounded_json(stored);
  if (!parsed.ok() || !parsed->is_array()) return 0;
  std::vector<double> values;
  for (const Json& element : *parsed) {
    if (!element.is_number()) return 0;
    values.push_back(element.get<double>());
  }
  const size_t n = std::min(values.size(), query.size());
  double dot = 0, qq = 0, vv = 0;
  for (size_t i = 0; i < n; ++i) {
    dot += query[i] * values[i];
    qq += query[i] * query[i];
    vv += values[i] * values[i];
  }
  if (n == 0 || qq <= 0 || vv <= 0) return 0;
  return dot / (std::sqrt(qq) * std::sqrt(vv));
}

namespace {

// One read transaction over the search's reads: every lane sees the same
// blocks, so one read serves every lane that finds a block.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(CatalogConnection& db) : db_(db), open_(db.exec("BEGIN").ok()) {}
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;
  ~ReadSnapshot() {
    if (open_) (void)db_.exec("COMMIT");
  }

 private:
  CatalogConnection& db_;
  bool open_;
};

std::atomic<bool> lanes_in_turn{false};

// The full-text lane's best blocks, then the supplement's when they do not
// fill the pool.
Result<std::vector<DocumentBlockCandidate>> catalog_block_candidates(CatalogConnection& db, const std::string& expression,
                                                                     const std::string& source_id,
                                                                     const std::vector<std::string>& terms, int64_t pool) {
  ZARVO_TRY_ASSIGN(std::vector<DocumentBlockCandidate> gathered, fts_block_candidates(db, expression, source_id, pool));
  if (static_cast<int64_t>(gathered.size()) < pool) {
    ZARVO_TRY_ASSIGN(std::vector<DocumentBlockCandidate> rows, supplement_block_candidates(db, source_id, terms, pool));
    for (auto& row : rows) gathered.push_back(std::move(row));
  }
  return gathered;
}

}  // namespace

void run_block_search_lanes_in_turn(bool in_turn) { lanes_in_turn = in_turn; }

Result<std::vector<RankedDocumentBlock>> search_document_blocks(AppState& state, const BlockSearchRequest& request) {
  ZARVO_TRY_ASSIGN(CatalogConnection db, ensure_and_open_knowledge_catalog(state));
  ReadSnapshot snapshot(db);
  const QueryCues cues = detect_query_cues(request.query);
  const std::string search_text = normalize_search_text(request.query);
  const std::vector<std::string> terms = block_query_terms(search_text);
  if (terms.empty()) return std::vector<RankedDocumentBlock>{};
  const BlockQueryTerms query_terms = expand_query_terms(search_text, terms);
  const int64_t pool = static_cast<int64_t>(std::min<size_t>(request.limit, SIZE_MAX / kPoolFactor) * kPoolFactor);

  BlockRankingInput ranking;
  ranking.query = request.query;
  ranking.lowered_query = unicode_lower(request.query);
  ranking.today = today_utc();
  ranking.snippet_length = request.snippet_length;
  ranking.hybrid = request.hybrid;
  ranking.limit = request.limit;
  ranking.query_language = cues.language;
  if (request.hybrid) {
    std::string words;
    for (const std::string& term : query_terms.expanded_terms) words += (words.empty() ? "" : " ") + term;
    ranking.query_vector = local_hash_embedding(words.empty() ? search_text : search_text + "\n" + words);
  }
  const std::vector<std::string>& match_list = request.hybrid ? query_terms.expanded_terms : query_terms.terms;

  // The catalog's lanes on this thread and the index lane, which reads its
  // own file, beside them: each ranks every block it matches before its
  // first row, so the two run at once. Their rows are put together as when
  // they run in turn. A block met in several lanes is the same row (one
  // snapshot): its text is scored once, the catalog's rows while the index
  // lane may still run.
  std::map<std::string, double, std::less<>> match_scores;
  auto match_score = [&](const DocumentBlockCandidate& candidate) {
    auto scored = match_scores.find(candidate.block_id);
    if (scored == match_scores.end())
      scored = match_scores.emplace(candidate.block_id, text_match_score(candidate, query_terms, ranking.lowered_query))
                   .first;
    return scored->second;
  };
  std::optional<Result<std::vector<DocumentBlockCandidate>>> catalog_rows;
  std::optional<Result<std::vector<BlockSearchHit>>> hits;
  auto catalog_lanes = [&] {
    catalog_rows = catalog_block_candidates(db, fts_expression(match_list), request.source_id, match_list, pool);
    if (catalog_rows->ok())
      for (const DocumentBlockCandidate& candidate : **catalog_rows)
        if (!request.path_matches || request.path_matches(candidate.path)) (void)match_score(candidate);
  };
  auto index_lane = [&] { hits = search_block_index(state, request.source_id, request.query, static_cast<size_t>(pool)); };
  if (lanes_in_turn) {
    catalog_lanes();
    index_lane();
  } else {
    run_beside(index_lane, catalog_lanes);
  }
  ZARVO_TRY_ASSIGN(std::vector<DocumentBlockCandidate> gathered, std::move(*catalog_rows));
  // The index lane is a supplement: its failure leaves the lane empty. A
  // block the other lanes read is taken from them (the same snapshot).
  if (hits->ok()) {
    gathered.reserve(gathered.size() + (*hits)->size());  // the ids below stay in place
    std::map<std::string_view, size_t> read;
    for (size_t i = 0; i < gathered.size(); ++i) read.emplace(gathered[i].block_id, i);
    for (const BlockSearchHit& hit : **hits) {
      DocumentBlockCandidate row;
      if (auto known = read.find(hit.block_id); known != read.end() && gathered[known->second].source_id == request.source_id) {
        row = gathered[known->second];
        row.bm25_score = 0;
      } else {
        ZARVO_TRY_ASSIGN(CatalogStatement * by_id, db.cached(kBlockById));
        by_id->bind(1, request.source_id).bind(2, hit.block_id);
        ZARVO_TRY_ASSIGN(std::vector<DocumentBlockCandidate> rows, read_block_candidates(*by_id, false));
        if (rows.empty()) continue;
        row = std::move(rows[0]);
      }
      row.bm25_score = std::max(row.bm25_score, std::clamp<double>(hit.score, 0.0, 12.0));
      gathered.push_back(std::move(row));
    }
  }

  for (DocumentBlockCandidate& candidate : gathered) {
    if (request.path_matches && !request.path_matches(candidate.path)) continue;
    const double match = match_score(candidate);
    if (match <= 0 && candidate.bm25_score <= 0) continue;
    candidate.lexical_score = match + candidate.bm25_score;
    auto held = ranking.candidates.find(candidate.block_id);
    if (held == ranking.candidates.end()) {
      ranking.order.push_back(candidate.block_id);
      ranking.candidates.emplace(candidate.block_id, std::move(candidate));
    } else if (candidate.lexical_score > held->second.lexical_score) {
      held->second = std::move(candidate);
    }
  }
  std::vector<std::pair<std::string, double>> lexical;
  for (const std::string& id : ranking.order) lexical.emplace_back(id, ranking.candidates.at(id).lexical_score);
  std::stable_sort(lexical.begin(), lexical.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  for (size_t i = 0; i < lexical.size(); ++i) ranking.lexical_ranks[lexical[i].first] = i;

  if (request.hybrid) {
    ZARVO_TRY_ASSIGN(CatalogStatement * scan, db.cached(kSourceScan));
    scan->bind(1, request.source_id).bind(2, kSemanticScanRows);
    ZARVO_TRY_ASSIGN(std::vector<DocumentBlockCandidate> rows, read_block_candidates(*scan, false));
    std::vector<std::pair<std::string, double>> semantic;
    for (DocumentBlockCandidate& row : rows) {
      if (request.path_matches && !request.path_matches(row.path)) continue;
      const double similarity = vector_similarity(ranking.query_vector, row.semantic_vector_json);
      if (similarity <= 0) continue;
      semantic.emplace_back(row.block_id, similarity);
      if (!ranking.candidates.count(row.block_id)) {
        ranking.order.push_back(row.block_id);
        ranking.candidates.emplace(row.block_id, std::move(row));
      }
    }
    std::stable_sort(semantic.begin(), semantic.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (size_t i = 0; i < semantic.size(); ++i) ranking.semantic_ranks.emplace(semantic[i].first, i);
  }
  return rank_block_candidates(state, ranking);
}

}  // namespace zarvo
