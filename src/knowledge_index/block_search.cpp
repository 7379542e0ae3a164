// The retrieval stage of the block search. Statement texts are constants;
// every term is bound.
#include "knowledge_index/block_search.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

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
constexpr const char* kBlockByIdForRanking = "SELECT " KNOWLEDGE_BLOCK_RANKING_COLUMNS(
    "") " FROM knowledge_document_blocks WHERE source_id = ?1 AND block_id = ?2";
constexpr const char* kSourceScan =
    "SELECT " CANDIDATE_COLUMNS " FROM knowledge_document_blocks WHERE source_id = ?1 LIMIT ?2";

struct Expansion {
  std::string_view needle;
  std::initializer_list<std::string_view> words;
};
const Expansion kExpansions[] = {
    {"contract", {"合同", "协议"}},
    {"breach", {"违约"}},
    {"remedy", {"救济", "赔偿"}},
    {"termination", {"解除", "终止"}},
    {"employment", {"劳动", "雇佣"}},
    {"confidentiality", {"保密"}},
    {"合同", {"contract", "agreement"}},
    {"违约", {"breach"}},
    {"救济", {"remedy"}},
    {"解除", {"termination"}},
    {"劳动", {"employment", "labor"}},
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

// What the text-match score needs of the query, worked out once: whether
// its terms hold ideographs and Latin letters.
struct QueryMatch {
  const BlockQueryTerms& terms;
  const std::string& lowered_query;
  bool ideograph = false, latin = false;
};

QueryMatch query_match(const BlockQueryTerms& terms, const std::string& lowered_query) {
  QueryMatch match{terms, lowered_query};
  for (const std::string& term : terms.terms) {
    bool has_ideograph = false;
    chars_of(term, has_ideograph);
    match.ideograph = match.ideograph || has_ideograph;
    match.latin = match.latin || std::any_of(term.begin(), term.end(),
                                             [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  }
  return match;
}

// The text-match score M of a candidate, from its text and its title and
// path as normalized.
double text_match_score(const DocumentBlockCandidate& block, const std::string& title, const std::string& path,
                        const QueryMatch& query) {
  const std::string text = normalize_search_text(block.text);
  const std::string lowered_text = unicode_lower(block.text);
  const std::string& search = query.terms.search_text;
  double score = 0;
  if (!search.empty() && contains(text, search)) score += 18;
  if (!query.lowered_query.empty() && contains(lowered_text, query.lowered_query)) score += 6;
  if (!search.empty() && contains(title, search)) score += 9;
  if (!search.empty() && contains(path, search)) score += 4;
  size_t matched = 0;
  for (const std::string& term : query.terms.terms) {
    if (contains(text, term)) score += 5, ++matched;
    else if (contains(title, term)) score += 3.5, ++matched;
    else if (contains(path, term)) score += 2, ++matched;
  }
  if (matched == query.terms.terms.size()) score += 6;
  if (block.language == "multilingual" && query.ideograph && query.latin) score += 1.5;
  return score;
}

// The text-match scores of a search's rows, each block scored once. Blocks
// of one document share their title and path, which are normalized once.
class MatchScores {
 public:
  explicit MatchScores(const QueryMatch& query) : query_(query) {}

  // Scores the rows not scored yet, on this thread and, for a large set,
  // half of them beside it.
  void score(const std::vector<const DocumentBlockCandidate*>& rows, bool beside) {
    std::vector<const DocumentBlockCandidate*> fresh;
    for (const DocumentBlockCandidate* row : rows)
      if (scores_.emplace(row->block_id, 0.0).second) fresh.push_back(row);
    std::vector<const std::string*> titles(fresh.size()), paths(fresh.size());
    for (size_t i = 0; i < fresh.size(); ++i) {
      titles[i] = &normalized(fresh[i]->title.value_or(""));
      paths[i] = &normalized(fresh[i]->path);
    }
    std::vector<double> scored(fresh.size());
    auto score_range = [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) scored[i] = text_match_score(*fresh[i], *titles[i], *paths[i], query_);
    };
    const size_t half = fresh.size() / 2;
    if (beside && half >= kRowsWorthAHelper) {
      run_beside([&] { score_range(half, fresh.size()); }, [&] { score_range(0, half); });
    } else {
      score_range(0, fresh.size());
    }
    for (size_t i = 0; i < fresh.size(); ++i) scores_[fresh[i]->block_id] = scored[i];
  }

  double of(const DocumentBlockCandidate& row) {
    if (auto found = scores_.find(row.block_id); found != scores_.end()) return found->second;
    score({&row}, false);
    return scores_.at(row.block_id);
  }

 private:
  static constexpr size_t kRowsWorthAHelper = 64;
  const std::string& normalized(const std::string& text) {
    auto found = normalized_.find(text);
    if (found == normalized_.end()) found = normalized_.emplace(text, normalize_search_text(text)).first;
    return found->second;
  }
  const QueryMatch& query_;
  std::unordered_map<std::string_view, double> scores_;  // keyed by the rows' own ids, which stay in place
  std::unordered_map<std::string, std::string> normalized_;
};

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

std::atomic<bool> lanes_in_turn{false};

// The full-text lane's best blocks, then the supplement's when they do not
// fill the pool.
Result<std::vector<DocumentBlockCandidate>> catalog_block_candidates(SqliteConnection& db,
                                                                     const std::string& expression,
                                                                     const std::string& source_id,
                                                                     const std::vector<std::string>& terms,
                                                                     int64_t pool, BlockColumns columns) {
  ZARVO_TRY_ASSIGN(std::vector<DocumentBlockCandidate> gathered,
                   fts_block_candidates(db, expression, source_id, pool, columns));
  if (static_cast<int64_t>(gathered.size()) < pool) {
    // A block both lanes meet is one row (one snapshot), and the full-text
    // lane's entry of it is the one the search holds (its score is the
    // higher): the supplement leaves it out.
    std::vector<DocumentBlockCandidate> rows;
    {
      BlocksReadBefore read;
      for (const DocumentBlockCandidate& row : gathered) read.insert(row.block_id);
      ZARVO_TRY_ASSIGN(rows, supplement_block_candidates(db, source_id, terms, pool, columns, &read));
    }
    for (auto& row : rows) gathered.push_back(std::move(row));
  }
  return gathered;
}

}  // namespace

void run_block_search_lanes_in_turn(bool in_turn) { lanes_in_turn = in_turn; }

Result<std::vector<RankedDocumentBlock>> search_document_blocks(AppState& state, const BlockSearchRequest& request) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  return search_document_blocks(state, db, request);
}

Result<std::vector<RankedDocumentBlock>> search_document_blocks(AppState& state, SqliteConnection& db,
                                                                const BlockSearchRequest& request) {
  (void)read_through_mapping(db);  // only a speed: the search goes on without it
  // One read transaction over the search's reads: every lane sees the same
  // blocks, so one read serves every lane that finds a block.
  SqliteReadSnapshot snapshot(db);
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
  // A lexical search reads of each block what its ranking reads, and the
  // rest only for the blocks it keeps; a hybrid search reads them whole (its
  // ranking reads every vector, and its semantic rows are read whole).
  const BlockColumns columns = request.hybrid ? BlockColumns::whole : BlockColumns::ranking;

  // The catalog's lanes on this thread and the index lane, which reads its
  // own file, beside them: each ranks every block it matches before its
  // first row, so the two run at once. Their rows are put together as when
  // they run in turn. A block met in several lanes is the same row (one
  // snapshot): its text is scored once, the catalog's rows while the index
  // lane may still run.
  const QueryMatch query = query_match(query_terms, ranking.lowered_query);
  MatchScores match_scores(query);
  // The rows read, which stay in place (the catalog lanes' as they come,
  // the index lane's own after them), each with whether its path takes
  // part, and the lanes' entries over them in the order the lanes give
  // them: a block met in several lanes is one row (one snapshot) with each
  // lane's bm25 score.
  struct Row {
    DocumentBlockCandidate block;
    bool passes = false;
  };
  auto passes_filter = [&](const DocumentBlockCandidate& row) {
    return !request.path_matches || request.path_matches(row.path);
  };
  struct Entry {
    Row* row;
    double bm25;
  };
  std::vector<Row> catalog_rows;
  std::deque<Row> index_rows;
  std::vector<Entry> entries;
  std::optional<Status> catalog_read;
  std::optional<Result<std::vector<BlockSearchHit>>> hits;
  auto catalog_lanes = [&] {
    auto read = catalog_block_candidates(db, fts_expression(match_list), request.source_id, match_list, pool, columns);
    if (!read.ok()) {
      catalog_read = Status(std::move(read).take_error());
      return;
    }
    catalog_read = Status();
    catalog_rows.reserve(read->size());
    entries.reserve(2 * read->size());
    std::vector<const DocumentBlockCandidate*> kept;
    for (DocumentBlockCandidate& candidate : *read) {
      const bool passes = passes_filter(candidate);
      catalog_rows.push_back({std::move(candidate), passes});
      if (passes) kept.push_back(&catalog_rows.back().block);
    }
    for (Row& row : catalog_rows) entries.push_back({&row, row.block.bm25_score});
    match_scores.score(kept, !lanes_in_turn);
  };
  auto index_lane = [&] {
    hits = search_block_index(state, request.source_id, request.query, static_cast<size_t>(pool));
  };
  if (lanes_in_turn) {
    catalog_lanes();
    index_lane();
  } else {
    run_beside(index_lane, catalog_lanes);
  }
  ZARVO_TRY_STATUS(std::move(*catalog_read));
  // The index lane is a supplement: its failure leaves the lane empty. A
  // block the other lanes read is taken from them (the same snapshot).
  if (hits->ok()) {
    std::unordered_map<std::string_view, Row*> read;
    read.reserve(catalog_rows.size());
    for (Row& row : catalog_rows) read.emplace(row.block.block_id, &row);
    for (const BlockSearchHit& hit : **hits) {
      Row* row = nullptr;
      if (auto known = read.find(hit.block_id);
          known != read.end() && known->second->block.source_id == request.source_id) {
        row = known->second;
      } else {
        ZARVO_TRY_ASSIGN(SqliteStatement * by_id,
                         db.cached(columns == BlockColumns::whole ? kBlockById : kBlockByIdForRanking));
        by_id->bind(1, request.source_id).bind(2, hit.block_id);
        ZARVO_TRY_ASSIGN(std::vector<DocumentBlockCandidate> found, read_block_candidates(*by_id, false));
        if (found.empty()) continue;
        const bool passes = passes_filter(found[0]);
        index_rows.push_back({std::move(found[0]), passes});
        row = &index_rows.back();
      }
      entries.push_back({row, std::max(0.0, std::clamp<double>(hit.score, 0.0, 12.0))});
    }
  }

  // Each block held by its entry of the highest lexical score, the first
  // of those when several are as high, in the order the blocks joined.
  struct Held {
    Row* row;
    double bm25, lexical;
    size_t place;
  };
  std::unordered_map<std::string_view, Held> held;
  held.reserve(entries.size());
  std::vector<Held*> joined;
  for (const Entry& entry : entries) {
    if (!entry.row->passes) continue;
    const double match = match_scores.of(entry.row->block);
    if (match <= 0 && entry.bm25 <= 0) continue;
    const double lexical = match + entry.bm25;
    auto [found, fresh] =
        held.try_emplace(entry.row->block.block_id, Held{entry.row, entry.bm25, lexical, joined.size()});
    if (fresh) joined.push_back(&found->second);
    else if (lexical > found->second.lexical) found->second = Held{entry.row, entry.bm25, lexical, found->second.place};
  }
  // A block's held row is its own (rows of one block are never held twice):
  // it takes the entry's scores in place.
  std::vector<std::pair<size_t, double>> lexical;
  lexical.reserve(joined.size());
  ranking.candidates.reserve(joined.size());
  std::vector<DocumentBlockCandidate*> held_blocks;  // the lexical candidates, as ranking.candidates begins
  held_blocks.reserve(joined.size());
  for (const Held* block : joined) {
    DocumentBlockCandidate& candidate = block->row->block;
    candidate.bm25_score = block->bm25;
    candidate.lexical_score = block->lexical;
    lexical.emplace_back(ranking.candidates.size(), candidate.lexical_score);
    ranking.candidates.push_back(&candidate);
    held_blocks.push_back(&candidate);
  }
  if (columns == BlockColumns::ranking) {
    // The rest of a block's columns, from the same snapshot, keeping the
    // scores it took; each block once.
    std::vector<bool> whole(held_blocks.size(), false);
    ranking.read_whole = [&db, &held_blocks, whole](const std::vector<size_t>& places) mutable -> Status {
      std::unordered_map<std::string_view, DocumentBlockCandidate*> wanted;
      std::vector<std::string> ids;
      for (size_t place : places) {
        if (whole[place]) continue;
        whole[place] = true;
        wanted.emplace(held_blocks[place]->block_id, held_blocks[place]);
        ids.push_back(held_blocks[place]->block_id);
      }
      ZARVO_TRY_ASSIGN(std::vector<DocumentBlockCandidate> read, read_whole_block_candidates(db, ids));
      for (DocumentBlockCandidate& block : read) {
        auto found = wanted.find(block.block_id);
        if (found == wanted.end()) continue;
        DocumentBlockCandidate& candidate = *found->second;
        wanted.erase(found);  // keyed by the id the candidate is about to give up
        block.bm25_score = candidate.bm25_score;
        block.lexical_score = candidate.lexical_score;
        candidate = std::move(block);
      }
      return {};
    };
  }
  std::stable_sort(lexical.begin(), lexical.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  ranking.lexical_ranks.assign(ranking.candidates.size(), std::nullopt);
  for (size_t i = 0; i < lexical.size(); ++i) ranking.lexical_ranks[lexical[i].first] = i;
  ranking.semantic_ranks.assign(ranking.candidates.size(), std::nullopt);

  std::vector<DocumentBlockCandidate> semantic_rows;
  if (request.hybrid) {
    ZARVO_TRY_ASSIGN(SqliteStatement * scan, db.cached(kSourceScan));
    scan->bind(1, request.source_id).bind(2, kSemanticScanRows);
    ZARVO_TRY_ASSIGN(semantic_rows, read_block_candidates(*scan, false));
    std::vector<std::pair<size_t, double>> semantic;
    for (DocumentBlockCandidate& row : semantic_rows) {
      if (request.path_matches && !request.path_matches(row.path)) continue;
      const double similarity = vector_similarity(ranking.query_vector, row.semantic_vector_json);
      if (similarity <= 0) continue;
      size_t place = ranking.candidates.size();
      if (auto lexical_block = held.find(row.block_id); lexical_block != held.end()) {
        place = lexical_block->second.place;
      } else {
        ranking.candidates.push_back(&row);
        ranking.lexical_ranks.emplace_back();
        ranking.semantic_ranks.emplace_back();
      }
      semantic.emplace_back(place, similarity);
    }
    std::stable_sort(semantic.begin(), semantic.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (size_t i = 0; i < semantic.size(); ++i)
      if (!ranking.semantic_ranks[semantic[i].first]) ranking.semantic_ranks[semantic[i].first] = i;
  }
  return rank_block_candidates(state, ranking);
}

}  // namespace zarvo
