// The supplement lane. Statement texts are built from constant pieces and
// "?N"; every term and trigram is bound.
#include "knowledge_index/block_supplement.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

#include "core/utf8.h"
#include "json/json_write.h"
#include "knowledge_index/document_block_rows.h"

namespace zarvo {

namespace {

// More trigrams than this beginning with one short piece: the scan is cheaper.
constexpr size_t kMaxTrigramsPerPiece = 400;

#define KNOWLEDGE_TRIGRAM_DELETE_TRIGGER                                                                     \
  "CREATE TRIGGER knowledge_document_blocks_trigram_delete AFTER DELETE ON knowledge_document_blocks BEGIN "   \
  "INSERT INTO knowledge_document_blocks_trigram (knowledge_document_blocks_trigram, rowid, normalized_text, " \
  "title, relative_path) VALUES ('delete', old.rowid, old.normalized_text || '  ', COALESCE(old.title, '') || " \
  "'  ', old.relative_path || '  '); END;"

// Every block removed at once: the table's whole index is cleared in one
// step instead of row by row (the trigger is made again in the same
// transaction).
constexpr const char* kClearBlocks =
    "DROP TRIGGER IF EXISTS knowledge_document_blocks_trigram_delete;"
    "DELETE FROM knowledge_document_blocks;"
    "INSERT INTO knowledge_document_blocks_trigram (knowledge_document_blocks_trigram) VALUES ('delete-all');"
    KNOWLEDGE_TRIGRAM_DELETE_TRIGGER;

// The table keeps no positions (detail=none): a term of three or more
// characters is found by all of its trigrams in one row, and the LIKE tests
// decide, so positions would only cost their writing. A table of the older
// form, with positions, is made again in this form from the blocks.
constexpr const char* kTrigramForm = "detail=none";
constexpr const char* kTrigramSchema =
    "DROP TRIGGER IF EXISTS knowledge_document_blocks_trigram_insert;"
    "DROP TRIGGER IF EXISTS knowledge_document_blocks_trigram_delete;"
    "DROP TRIGGER IF EXISTS knowledge_document_blocks_trigram_update;"
    "DROP TABLE IF EXISTS knowledge_document_blocks_trigram_terms;"
    "DROP TABLE IF EXISTS knowledge_document_blocks_trigram;"
    "CREATE VIRTUAL TABLE knowledge_document_blocks_trigram USING fts5("
    "normalized_text, title, relative_path, content='', tokenize='trigram', detail=none);"
    "CREATE VIRTUAL TABLE knowledge_document_blocks_trigram_terms USING fts5vocab("
    "'knowledge_document_blocks_trigram', 'row');"
    "CREATE TRIGGER knowledge_document_blocks_trigram_insert AFTER INSERT ON knowledge_document_blocks BEGIN "
    "INSERT INTO knowledge_document_blocks_trigram (rowid, normalized_text, title, relative_path) VALUES "
    "(new.rowid, new.normalized_text || '  ', COALESCE(new.title, '') || '  ', new.relative_path || '  '); END;"
    KNOWLEDGE_TRIGRAM_DELETE_TRIGGER
    "CREATE TRIGGER knowledge_document_blocks_trigram_update AFTER UPDATE OF normalized_text, title, "
    "relative_path ON knowledge_document_blocks BEGIN "
    "INSERT INTO knowledge_document_blocks_trigram (knowledge_document_blocks_trigram, rowid, normalized_text, "
    "title, relative_path) VALUES ('delete', old.rowid, old.normalized_text || '  ', COALESCE(old.title, '') || "
    "'  ', old.relative_path || '  ');"
    "INSERT INTO knowledge_document_blocks_trigram (rowid, normalized_text, title, relative_path) VALUES "
    "(new.rowid, new.normalized_text || '  ', COALESCE(new.title, '') || '  ', new.relative_path || '  '); END;"
    "INSERT INTO knowledge_document_blocks_trigram (rowid, normalized_text, title, relative_path) SELECT rowid, "
    "normalized_text || '  ', COALESCE(title, '') || '  ', relative_path || '  ' FROM knowledge_document_blocks;";

constexpr const char* kFtsMatch =
    "SELECT " KNOWLEDGE_BLOCK_CANDIDATE_COLUMNS("b.") ", bm25(knowledge_document_blocks_fts) AS bm25_rank "
    "FROM knowledge_document_blocks_fts JOIN knowledge_document_blocks b "
    "ON b.block_id = knowledge_document_blocks_fts.block_id WHERE knowledge_document_blocks_fts MATCH ?1 "
    "AND knowledge_document_blocks_fts.source_id = ?2 ORDER BY bm25_rank ASC LIMIT ?3";
// The mirror's rows best first, ranked by the full-text engine itself (which
// reads a row's columns only when it is stepped to), and a block by its id.
constexpr const char* kFtsByRank =
    "SELECT rowid, block_id, rank FROM knowledge_document_blocks_fts WHERE knowledge_document_blocks_fts "
    "MATCH ?1 AND source_id = ?2 ORDER BY rank";
// The same rows in two steps: the ranked rowids alone, then each row's two
// ids from the mirror's own row store, read without the texts beside them
// (the engine's column read loads the whole stored row).
constexpr const char* kFtsRowsByRank =
    "SELECT rowid, rank FROM knowledge_document_blocks_fts WHERE knowledge_document_blocks_fts MATCH ?1 ORDER BY rank";
constexpr const char* kMirrorRowIds =
    "SELECT c0 FROM knowledge_document_blocks_fts_content WHERE id = ?1 AND c1 = ?2";
constexpr const char* kBlocksByIds =
    "SELECT " KNOWLEDGE_BLOCK_CANDIDATE_COLUMNS("") " FROM knowledge_document_blocks WHERE block_id IN "
    "(SELECT value FROM json_each(?1))";

constexpr const char* kTrigramHits =
    "SELECT rowid FROM knowledge_document_blocks_trigram WHERE knowledge_document_blocks_trigram MATCH ?1";
// At most this many hits per row wanted are read directly.
constexpr int64_t kFewHitsFactor = 4;

constexpr const char* kTrigramsFrom =
    "SELECT term FROM knowledge_document_blocks_trigram_terms WHERE term >= ?1 AND term < ?2";

// The LIKE tests of `count` terms, their patterns bound from ?`first`.
std::string like_tests(size_t count, int first, const char* prefix) {
  std::string p(prefix);
  std::string sql = "(";
  for (size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(first + 3 * static_cast<int>(i));
    if (i) sql += " OR ";
    sql += "(" + p + "normalized_text LIKE ?" + n + " OR lower(COALESCE(" + p + "title, '')) LIKE ?" +
           std::to_string(first + 3 * static_cast<int>(i) + 1) + " OR lower(" + p + "relative_path) LIKE ?" +
           std::to_string(first + 3 * static_cast<int>(i) + 2) + ")";
  }
  return sql + ")";
}

void bind_like_patterns(CatalogStatement& stmt, const std::vector<std::string>& terms, int first) {
  int index = first;
  for (const std::string& term : terms)
    for (int k = 0; k < 3; ++k) stmt.bind(index++, "%" + term + "%");
}

std::vector<char32_t> characters(const std::string& text) {
  std::vector<char32_t> out;
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = 0;
    size_t len = utf8_decode_at(text, pos, c);
    if (len == 0) return {};
    out.push_back(c);
    pos += len;
  }
  return out;
}

// Characters the trigram table stores as typed or, for ASCII capitals, as
// their small letter, as LIKE compares them: ASCII and scripts without case.
bool folds_as_like(char32_t c) {
  return c < 0x80 || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF66 && c <= 0xFF9F) || (c >= 0x20000 && c <= 0x3FFFF);
}

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string fts_phrase(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// "abc" for three characters, ("abc" AND "bcd" ...) for more: each distinct
// trigram of the term once.
std::string all_trigrams_of(const std::vector<char32_t>& chars) {
  std::vector<std::string> trigrams;
  for (size_t i = 0; i + 3 <= chars.size(); ++i) {
    std::string trigram;
    for (size_t k = i; k < i + 3; ++k) utf8_append(trigram, chars[k]);
    if (std::find(trigrams.begin(), trigrams.end(), trigram) == trigrams.end()) trigrams.push_back(std::move(trigram));
  }
  if (trigrams.size() == 1) return fts_phrase(trigrams.front());
  std::string group = "(";
  for (const std::string& trigram : trigrams) group += (group.size() > 1 ? " AND " : "") + fts_phrase(trigram);
  return group + ")";
}

// The trigram expression that every block holding one of the terms matches,
// or none when the index cannot serve a term.
Result<std::optional<std::string>> trigram_expression(CatalogConnection& db, const std::vector<std::string>& terms) {
  std::vector<std::string> phrases;
  for (const std::string& term : terms) {
    if (term.find_first_of("%_") != std::string::npos) return std::optional<std::string>();
    const std::vector<char32_t> chars = characters(term);
    if (chars.empty()) return std::optional<std::string>();
    if (chars.size() >= 3) {
      phrases.push_back(all_trigrams_of(chars));
      continue;
    }
    for (char32_t c : chars)
      if (!folds_as_like(c)) return std::optional<std::string>();
    const std::string piece = ascii_lower(term);
    ZARVO_TRY_ASSIGN(CatalogStatement * trigrams, db.cached(kTrigramsFrom));
    trigrams->bind(1, piece).bind(2, piece + "\xF4\x8F\xBF\xBF\xFF");
    size_t found = 0;
    while (true) {
      ZARVO_TRY_ASSIGN(bool row, trigrams->step());
      if (!row) break;
      if (++found > kMaxTrigramsPerPiece) {
        trigrams->reset();
        return std::optional<std::string>();
      }
      ZARVO_TRY_ASSIGN(std::string trigram, trigrams->text(0));
      phrases.push_back(fts_phrase(trigram));
    }
  }
  std::string expression;
  for (const std::string& phrase : phrases) expression += (expression.empty() ? "" : " OR ") + phrase;
  return std::optional<std::string>(std::move(expression));
}

}  // namespace

Result<std::vector<DocumentBlockCandidate>> read_block_candidates(CatalogStatement& stmt, bool ranked) {
  std::vector<DocumentBlockCandidate> rows;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, stmt.step());
    if (!row) break;
    auto candidate = ranked ? ranked_block_candidate_from_row(stmt) : search_block_from_row(stmt);
    if (!candidate.ok()) {
      stmt.reset();
      return std::move(candidate).take_error();
    }
    rows.push_back(std::move(*candidate));
  }
  return rows;
}

Result<std::vector<DocumentBlockCandidate>> fts_block_candidates_by_join(CatalogConnection& db,
                                                                         const std::string& expression,
                                                                         const std::string& source_id, int64_t limit) {
  ZARVO_TRY_ASSIGN(CatalogStatement * fts, db.cached(kFtsMatch));
  fts->bind(1, expression).bind(2, source_id).bind(3, limit);
  return read_block_candidates(*fts, true);
}

namespace {

struct MirrorRow {
  int64_t rowid;
  std::string block_id;
  double rank;
};

// The mirror's rows of the source in the engine's rank order up to the
// limit and every row tied with the last, `ids_apart` with each row's ids
// read from the mirror's row store.
Result<std::vector<MirrorRow>> best_mirror_rows(CatalogConnection& db, const std::string& expression,
                                               const std::string& source_id, int64_t limit, bool ids_apart) {
  std::vector<MirrorRow> best;
  ZARVO_TRY_ASSIGN(CatalogStatement * ranked, db.cached(ids_apart ? kFtsRowsByRank : kFtsByRank));
  CatalogStatement* of_row = nullptr;
  if (ids_apart) {
    ZARVO_TRY_ASSIGN(of_row, db.cached(kMirrorRowIds));
    ranked->bind(1, expression);
  } else {
    ranked->bind(1, expression).bind(2, source_id);
  }
  const int rank_column = ids_apart ? 1 : 2;
  while (limit > 0) {
    ZARVO_TRY_ASSIGN(bool row, ranked->step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(double rank, ranked->real(rank_column));
    if (static_cast<int64_t>(best.size()) >= limit && !(rank <= best.back().rank)) break;
    ZARVO_TRY_ASSIGN(int64_t rowid, ranked->integer(0));
    if (!of_row) {
      ZARVO_TRY_ASSIGN(std::string block_id, ranked->text(1));
      best.push_back({rowid, std::move(block_id), rank});
      continue;
    }
    of_row->clear();
    of_row->bind(1, rowid).bind(2, source_id);
    ZARVO_TRY_ASSIGN(bool found, of_row->step());
    if (!found) continue;  // a row of another source
    ZARVO_TRY_ASSIGN(std::string block_id, of_row->text(0));
    of_row->reset();
    best.push_back({rowid, std::move(block_id), rank});
  }
  ranked->reset();
  return best;
}

}  // namespace

// The join's order is bm25 ascending, ties in the mirror's row order: the
// rows are taken in the engine's rank order up to the limit and every row
// tied with the last, then put in that order and cut.
Result<std::vector<DocumentBlockCandidate>> fts_block_candidates(CatalogConnection& db, const std::string& expression,
                                                                 const std::string& source_id, int64_t limit) {
  // A mirror without that row store (another form of the table) is read by
  // the one statement, which also gives the error of a mirror that cannot
  // be read at all.
  auto apart = best_mirror_rows(db, expression, source_id, limit, true);
  if (!apart.ok()) apart = best_mirror_rows(db, expression, source_id, limit, false);
  ZARVO_TRY_ASSIGN(std::vector<MirrorRow> best, std::move(apart));
  std::stable_sort(best.begin(), best.end(), [](const MirrorRow& a, const MirrorRow& b) {
    return a.rank < b.rank || (a.rank == b.rank && a.rowid < b.rowid);
  });
  if (static_cast<int64_t>(best.size()) > limit) best.resize(static_cast<size_t>(limit));
  if (best.empty()) return std::vector<DocumentBlockCandidate>{};
  // The blocks of the best rows read by one statement, then put in the
  // rows' order.
  Json ids = Json::array();
  for (const MirrorRow& mirror : best) ids.push_back(mirror.block_id);
  ZARVO_TRY_ASSIGN(CatalogStatement * by_ids, db.cached(kBlocksByIds));
  by_ids->bind(1, json_compact_text(ids));
  ZARVO_TRY_ASSIGN(std::vector<DocumentBlockCandidate> read, read_block_candidates(*by_ids, false));
  std::map<std::string_view, DocumentBlockCandidate*> by_id;
  for (DocumentBlockCandidate& candidate : read) by_id.emplace(candidate.block_id, &candidate);
  std::vector<DocumentBlockCandidate> rows;
  rows.reserve(best.size());
  for (const MirrorRow& mirror : best) {
    auto found = by_id.find(mirror.block_id);
    // A mirror row whose block is gone: the join's answer skips it and
    // takes the next best in its place.
    if (found == by_id.end()) return fts_block_candidates_by_join(db, expression, source_id, limit);
    DocumentBlockCandidate candidate = *found->second;  // a block met twice in the mirror is read once
    candidate.bm25_score = bm25_score_of_rank(mirror.rank);
    rows.push_back(std::move(candidate));
  }
  return rows;
}

Result<std::vector<DocumentBlockCandidate>> scan_supplement_block_candidates(CatalogConnection& db,
                                                                             const std::string& source_id,
                                                                             const std::vector<std::string>& terms,
                                                                             int64_t limit) {
  const std::string sql = "SELECT " KNOWLEDGE_BLOCK_CANDIDATE_COLUMNS("") " FROM knowledge_document_blocks WHERE "
                          "source_id = ?1 AND " + like_tests(terms.size(), 2, "") + " LIMIT ?" +
                          std::to_string(2 + 3 * terms.size());
  ZARVO_TRY_ASSIGN(CatalogStatement scan, prepare_statement(db, sql));
  scan.bind(1, source_id);
  bind_like_patterns(scan, terms, 2);
  scan.bind(2 + 3 * static_cast<int>(terms.size()), limit);
  return read_block_candidates(scan, false);
}

Result<std::vector<DocumentBlockCandidate>> supplement_block_candidates(CatalogConnection& db,
                                                                        const std::string& source_id,
                                                                        const std::vector<std::string>& terms,
                                                                        int64_t limit) {
  ZARVO_TRY_ASSIGN(std::optional<std::string> expression, trigram_expression(db, terms));
  if (!expression) return scan_supplement_block_candidates(db, source_id, terms, limit);
  if (expression->empty()) return std::vector<DocumentBlockCandidate>{};
  // The hits are read up to four per row wanted. Few: those blocks are read
  // and put in the scan's order (the path index's: path, block number, row).
  // Many: the scan's own statement with the hits as a first test, which
  // reads only the path index, so a block is read only when it is a hit and
  // the walk stops at the limit as the scan's does ("+rowid" keeps the walk
  // on the path index); the rows read to tell are a small part of that hit
  // set.
  const int64_t bound = limit > INT64_MAX / kFewHitsFactor ? INT64_MAX - 1 : limit * kFewHitsFactor;
  ZARVO_TRY_ASSIGN(CatalogStatement * matched, db.cached(kTrigramHits));
  matched->bind(1, *expression);
  Json hits = Json::array();
  bool few = true;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, matched->step());
    if (!row) break;
    if (static_cast<int64_t>(hits.size()) >= bound) {
      few = false;
      break;
    }
    ZARVO_TRY_ASSIGN(int64_t rowid, matched->integer(0));
    hits.push_back(rowid);
  }
  matched->reset();
  if (few && hits.empty()) return std::vector<DocumentBlockCandidate>{};
  const int match = 2 + 3 * static_cast<int>(terms.size());
  const std::string hit_set =
      few ? "rowid IN (SELECT value FROM json_each(?" + std::to_string(match) + "))"
          : "rowid IN (SELECT rowid FROM knowledge_document_blocks_trigram WHERE knowledge_document_blocks_trigram "
            "MATCH ?" + std::to_string(match) + ")";
  const std::string sql =
      "SELECT " KNOWLEDGE_BLOCK_CANDIDATE_COLUMNS("") " FROM knowledge_document_blocks WHERE " +
      (few ? hit_set + " AND +source_id = ?1 AND " : "source_id = ?1 AND +" + hit_set + " AND ") +
      like_tests(terms.size(), 2, "") + (few ? " ORDER BY relative_path, block_index, rowid" : "") + " LIMIT ?" +
      std::to_string(match + 1);
  ZARVO_TRY_ASSIGN(CatalogStatement found, prepare_statement(db, sql));
  found.bind(1, source_id);
  bind_like_patterns(found, terms, 2);
  found.bind(match, few ? json_compact_text(hits) : *expression).bind(match + 1, limit);
  return read_block_candidates(found, false);
}

Status clear_all_document_blocks(CatalogConnection& db) { return db.exec(kClearBlocks); }

Status ensure_block_trigram_table(CatalogConnection& db) {
  ZARVO_TRY_ASSIGN(CatalogStatement * present,
                   db.cached("SELECT COUNT(*) FROM sqlite_master WHERE name = 'knowledge_document_blocks_trigram' "
                             "AND instr(sql, ?1) > 0"));
  present->bind(1, kTrigramForm);
  ZARVO_TRY_ASSIGN(bool row, present->step());
  if (!row) return Error{"Query returned no rows"};
  ZARVO_TRY_ASSIGN(int64_t count, present->integer(0));
  present->reset();
  if (count > 0) return {};
  return in_transaction(db, [&] { return db.exec(kTrigramSchema); });
}

}  // namespace zarvo
