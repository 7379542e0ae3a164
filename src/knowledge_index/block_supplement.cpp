// The supplement lane. Statement texts are built from constant pieces and
// "?N"; every term and trigram is bound.
#include "knowledge_index/block_supplement.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/utf8.h"
#include "json/json_write.h"
#include "knowledge_index/document_block_rows.h"
#include "knowledge_index/ranked_rows.h"

namespace zarvo {

namespace {

// More trigrams than this beginning with one short piece: the scan is cheaper.
constexpr size_t kMaxTrigramsPerPiece = 400;

// The rule of the blocks the table holds; kTrigramIndexedChars written out.
#define KNOWLEDGE_TRIGRAM_INDEXED(row) "length(" row ".normalized_text) <= 4096"
#define KNOWLEDGE_TRIGRAM_LONG "length(normalized_text) > 4096"

#define KNOWLEDGE_TRIGRAM_DELETE_TRIGGER \
  "CREATE TRIGGER knowledge_document_blocks_trigram_delete AFTER DELETE ON knowledge_document_blocks WHEN "    \
  KNOWLEDGE_TRIGRAM_INDEXED("old") " BEGIN "                                                                 \
  "INSERT INTO knowledge_document_blocks_trigram (knowledge_document_blocks_trigram, rowid, normalized_text, " \
  "title, relative_path) VALUES ('delete', old.rowid, old.normalized_text || '  ', COALESCE(old.title, '') || " \
  "'  ', old.relative_path || '  '); END;"

// Every block removed at once: the table's whole index is cleared in one
// step instead of row by row (the trigger is made again in the same
// transaction).
constexpr const char* kClearBlocks =
    "DROP TRIGGER IF EXISTS knowledge_document_blocks_trigram_delete;"
    "DELETE FROM knowledge_document_blocks;"
    "INSERT INTO knowledge_document_blocks_trigram (knowledge_document_blocks_trigram) VALUES ('delete-all');" KNOWLEDGE_TRIGRAM_DELETE_TRIGGER;

// The table keeps no positions (detail=none): a term of three or more
// characters is found by all of its trigrams in one row, and the LIKE tests
// decide, so positions would only cost their writing. It holds the blocks of
// at most kTrigramIndexedChars characters. A table of an older form (with
// positions, or of every block) is made again in this form from the blocks.
constexpr const char* kTrigramForm = "detail=none";
constexpr const char* kTrigramRowsForm = KNOWLEDGE_TRIGRAM_INDEXED("new");
constexpr const char* kTrigramSchema =
    "DROP TRIGGER IF EXISTS knowledge_document_blocks_trigram_insert;"
    "DROP TRIGGER IF EXISTS knowledge_document_blocks_trigram_delete;"
    "DROP TRIGGER IF EXISTS knowledge_document_blocks_trigram_update;"
    "DROP TABLE IF EXISTS knowledge_document_blocks_trigram_terms;"
    "DROP TABLE IF EXISTS knowledge_document_blocks_trigram;"
    "CREATE INDEX IF NOT EXISTS idx_knowledge_document_blocks_long ON knowledge_document_blocks(source_id) WHERE "
    KNOWLEDGE_TRIGRAM_LONG ";"
    "CREATE VIRTUAL TABLE knowledge_document_blocks_trigram USING fts5("
    "normalized_text, title, relative_path, content='', tokenize='trigram', detail=none);"
    "CREATE VIRTUAL TABLE knowledge_document_blocks_trigram_terms USING fts5vocab("
    "'knowledge_document_blocks_trigram', 'row');"
    "CREATE TRIGGER knowledge_document_blocks_trigram_insert AFTER INSERT ON knowledge_document_blocks WHEN "
    KNOWLEDGE_TRIGRAM_INDEXED("new") " BEGIN "
    "INSERT INTO knowledge_document_blocks_trigram (rowid, normalized_text, title, relative_path) VALUES "
    "(new.rowid, new.normalized_text || '  ', COALESCE(new.title, '') || '  ', new.relative_path || '  '); END;"
    KNOWLEDGE_TRIGRAM_DELETE_TRIGGER
    "CREATE TRIGGER knowledge_document_blocks_trigram_update AFTER UPDATE OF normalized_text, title, "
    "relative_path ON knowledge_document_blocks BEGIN "
    "INSERT INTO knowledge_document_blocks_trigram (knowledge_document_blocks_trigram, rowid, normalized_text, "
    "title, relative_path) SELECT 'delete', old.rowid, old.normalized_text || '  ', COALESCE(old.title, '') || "
    "'  ', old.relative_path || '  ' WHERE " KNOWLEDGE_TRIGRAM_INDEXED("old") ";"
    "INSERT INTO knowledge_document_blocks_trigram (rowid, normalized_text, title, relative_path) SELECT "
    "new.rowid, new.normalized_text || '  ', COALESCE(new.title, '') || '  ', new.relative_path || '  ' WHERE "
    KNOWLEDGE_TRIGRAM_INDEXED("new") "; END;"
    "INSERT INTO knowledge_document_blocks_trigram (rowid, normalized_text, title, relative_path) SELECT rowid, "
    "normalized_text || '  ', COALESCE(title, '') || '  ', relative_path || '  ' FROM knowledge_document_blocks "
    "WHERE NOT (" KNOWLEDGE_TRIGRAM_LONG ");";

// Each block statement in the two forms of BlockColumns, in its order.
#define KNOWLEDGE_IN_BOTH_FORMS(statement) \
  { statement(KNOWLEDGE_BLOCK_CANDIDATE_COLUMNS), statement(KNOWLEDGE_BLOCK_RANKING_COLUMNS) }

const char* in_form(const char* const (&texts)[2], BlockColumns columns) {
  return texts[columns == BlockColumns::whole ? 0 : 1];
}

const char* columns_of(BlockColumns columns) {
  return columns == BlockColumns::whole ? KNOWLEDGE_BLOCK_CANDIDATE_COLUMNS("") : KNOWLEDGE_BLOCK_RANKING_COLUMNS("");
}

#define KNOWLEDGE_FTS_MATCH(columns) \
  "SELECT " columns("b.") ", bm25(knowledge_document_blocks_fts) AS bm25_rank " \
  "FROM knowledge_document_blocks_fts JOIN knowledge_document_blocks b " \
  "ON b.block_id = knowledge_document_blocks_fts.block_id WHERE knowledge_document_blocks_fts MATCH ?1 " \
  "AND knowledge_document_blocks_fts.source_id = ?2 ORDER BY bm25_rank ASC LIMIT ?3"
constexpr const char* kFtsMatch[] = KNOWLEDGE_IN_BOTH_FORMS(KNOWLEDGE_FTS_MATCH);
// The mirror's rows best first, ranked by the full-text engine itself (which
// reads a row's columns only when it is stepped to), and a block by its id.
constexpr const char* kFtsByRank =
    "SELECT rowid, block_id, rank FROM knowledge_document_blocks_fts WHERE knowledge_document_blocks_fts "
    "MATCH ?1 AND source_id = ?2 ORDER BY rank";
// The same rows in two steps: the ranked rowids alone, then a batch of them
// at a time with each row's two ids from the mirror's own row store, read
// without the texts beside them (the engine's column read loads the whole
// stored row), and the row's block, by one statement: the block's columns,
// then the mirror row's rowid, the block's rowid (NULL when the block is
// gone) and its block id.
// The ranked rowids are read without the engine's sort and put in its order
// here (ranked_rows.h).
constexpr const char* kFtsRowsRanked =
    "SELECT rowid, rank FROM knowledge_document_blocks_fts WHERE knowledge_document_blocks_fts MATCH ?1";
#define KNOWLEDGE_MIRROR_BLOCKS(columns) \
  "SELECT " columns("b.") ", m.id, b.rowid, m.c0 FROM knowledge_document_blocks_fts_content " \
  "AS m LEFT JOIN knowledge_document_blocks AS b ON b.block_id = m.c0 WHERE m.id IN (SELECT value FROM " \
  "json_each(?1)) AND m.c1 = ?2"
constexpr const char* kMirrorBlocks[] = KNOWLEDGE_IN_BOTH_FORMS(KNOWLEDGE_MIRROR_BLOCKS);
// The same, each block looked for at its mirror row's number alone.
#define KNOWLEDGE_MIRROR_BLOCKS_AT_NUMBER(columns) \
  "SELECT " columns("b.") ", m.id, b.rowid, m.c0 FROM knowledge_document_blocks_fts_content " \
  "AS m LEFT JOIN knowledge_document_blocks AS b ON b.rowid = m.id AND b.block_id = m.c0 WHERE m.id IN (SELECT " \
  "value FROM json_each(?1)) AND m.c1 = ?2"
constexpr const char* kMirrorBlocksAtNumber[] = KNOWLEDGE_IN_BOTH_FORMS(KNOWLEDGE_MIRROR_BLOCKS_AT_NUMBER);
constexpr int kMirrorRowIdColumn = 30, kMirrorBlockRowIdColumn = 31, kMirrorBlockIdColumn = 32;
#define KNOWLEDGE_BLOCKS_BY_IDS(columns) \
  "SELECT " columns("") " FROM knowledge_document_blocks WHERE block_id IN (SELECT value FROM json_each(?1))"
constexpr const char* kBlocksByIds[] = KNOWLEDGE_IN_BOTH_FORMS(KNOWLEDGE_BLOCKS_BY_IDS);
// Blocks by their row numbers, each with its number after its columns.
#define KNOWLEDGE_BLOCKS_AT_ROWIDS(columns) \
  "SELECT " columns("") ", rowid FROM knowledge_document_blocks WHERE rowid IN (SELECT value FROM json_each(?1))"
constexpr const char* kBlocksAtRowIds[] = KNOWLEDGE_IN_BOTH_FORMS(KNOWLEDGE_BLOCKS_AT_ROWIDS);

constexpr const char* kTrigramHits =
    "SELECT rowid FROM knowledge_document_blocks_trigram WHERE knowledge_document_blocks_trigram MATCH ?1";
// At most this many hits per row wanted are read directly.
constexpr int64_t kFewHitsFactor = 4;
// What the hit set of the whole table costs for each hit, counted in rows
// the scan's walk looks at: a walk that would look at more rows than a
// fifth of the table's hits is the dearer.
constexpr double kHitsPerRowLookedAt = 5;
constexpr const char* kRowIdRange =
    "SELECT (SELECT min(rowid) FROM knowledge_document_blocks), (SELECT max(rowid) FROM knowledge_document_blocks)";

// The long blocks of a source, in row order (the partial index's).
constexpr const char* kLongBlocksOf =
    "SELECT rowid FROM knowledge_document_blocks WHERE source_id = ?1 AND " KNOWLEDGE_TRIGRAM_LONG " ORDER BY rowid";

constexpr const char* kTrigramsFrom =
    "SELECT term FROM knowledge_document_blocks_trigram_terms WHERE term >= ?1 AND term < ?2";

// The LIKE tests of `count` terms, their patterns bound from ?`first`.
std::string like_tests(size_t count, int first, const char* prefix) {
  std::string p(prefix);
  std::string sql = "(";
  // A pattern written as "?N || ''" rather than "?N": a bare parameter on
  // the right of LIKE makes SQLite prepare the statement again whenever a
  // new pattern is bound (for a prefix search that "%term%" never allows),
  // so a kept statement would be compiled anew on every search.
  auto pattern = [first](size_t i, int k) {
    return "(?" + std::to_string(first + 3 * static_cast<int>(i) + k) + " || '')";
  };
  for (size_t i = 0; i < count; ++i) {
    if (i) sql += " OR ";
    sql += "(" + p + "normalized_text LIKE " + pattern(i, 0) + " OR lower(COALESCE(" + p + "title, '')) LIKE " +
           pattern(i, 1) + " OR lower(" + p + "relative_path) LIKE " + pattern(i, 2) + ")";
  }
  return sql + ")";
}

void bind_like_patterns(SqliteStatement& stmt, const std::vector<std::string>& terms, int first) {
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
Result<std::optional<std::string>> trigram_expression(SqliteConnection& db, const std::vector<std::string>& terms) {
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
    ZARVO_TRY_ASSIGN(SqliteStatement * trigrams, db.cached(kTrigramsFrom));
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

Result<std::vector<DocumentBlockCandidate>> read_block_candidates(SqliteStatement& stmt, bool ranked) {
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

Result<std::vector<DocumentBlockCandidate>> fts_block_candidates_by_join(SqliteConnection& db,
                                                                         const std::string& expression,
                                                                         const std::string& source_id, int64_t limit,
                                                                         BlockColumns columns) {
  ZARVO_TRY_ASSIGN(SqliteStatement * fts, db.cached(in_form(kFtsMatch, columns)));
  fts->bind(1, expression).bind(2, source_id).bind(3, limit);
  return read_block_candidates(*fts, true);
}

Result<std::vector<DocumentBlockCandidate>> read_whole_block_candidates(SqliteConnection& db,
                                                                        const std::vector<std::string>& block_ids) {
  if (block_ids.empty()) return std::vector<DocumentBlockCandidate>{};
  Json ids = Json::array();
  for (const std::string& id : block_ids) ids.push_back(id);
  ZARVO_TRY_ASSIGN(SqliteStatement * by_ids, db.cached(in_form(kBlocksByIds, BlockColumns::whole)));
  by_ids->bind(1, json_compact_text(ids));
  return read_block_candidates(*by_ids, false);
}

namespace {

struct MirrorRow {
  int64_t rowid;
  std::string block_id;
  double rank;
  // The place of the row's block as read, or of its read's error, in the
  // rows' blocks (kept apart, so that ordering the rows moves no block);
  // absent when it is gone.
  std::optional<size_t> block;
};

// The best mirror rows and the blocks they name.
struct BestRows {
  std::vector<MirrorRow> rows;
  std::vector<Result<DocumentBlockCandidate>> blocks;
};

// The ranked rows from the engine: the mirror's rows of the source in the
// engine's rank order up to the limit and every row tied with the last.
// With `ids_apart` each row's ids and block are read a batch at a time
// (kMirrorBlocks), else the ids come from the engine and no block is read.
class BestMirrorRows {
 public:
  BestMirrorRows(SqliteConnection& db, const std::string& source_id, int64_t limit, BlockColumns columns)
      : db_(db), source_id_(source_id), limit_(limit), columns_(columns) {}

  Result<BestRows> read(const std::string& expression, bool ids_apart) {
    ZARVO_TRY_ASSIGN(ranked_, db_.cached(ids_apart ? kFtsRowsRanked : kFtsByRank));
    if (ids_apart) {
      ZARVO_TRY_ASSIGN(at_number_, db_.cached(in_form(kMirrorBlocksAtNumber, columns_)));
      ZARVO_TRY_ASSIGN(of_rows_, db_.cached(in_form(kMirrorBlocks, columns_)));
      ranked_->bind(1, expression);
    } else {
      ranked_->bind(1, expression).bind(2, source_id_);
    }
    Status read = ids_apart ? read_in_batches() : read_one_by_one();
    ranked_->reset();
    ZARVO_TRY_STATUS(read);
    return std::move(best_);
  }

 private:
  bool full() const { return static_cast<int64_t>(best_.rows.size()) >= limit_; }

  Status read_one_by_one() {
    while (limit_ > 0) {
      ZARVO_TRY_ASSIGN(bool row, ranked_->step());
      if (!row) break;
      ZARVO_TRY_ASSIGN(double rank, ranked_->real(2));
      if (full() && !(rank <= best_.rows.back().rank)) break;
      ZARVO_TRY_ASSIGN(int64_t rowid, ranked_->integer(0));
      ZARVO_TRY_ASSIGN(std::string block_id, ranked_->text(1));
      best_.rows.push_back({rowid, std::move(block_id), rank, std::nullopt});
    }
    return {};
  }

  // The rows taken as one by one: below the limit each ranked row is looked
  // at, so the rows still wanted are one batch; at the limit, the rows tied
  // with the last taken.
  Status read_in_batches() {
    ZARVO_TRY_ASSIGN(RankedRows order, RankedRows::read(*ranked_));
    std::vector<std::pair<int64_t, double>> batch;
    size_t next = 0;
    bool more = limit_ > 0;
    while (more) {
      batch.clear();
      const bool filling = !full();
      while (!filling || static_cast<int64_t>(batch.size()) < limit_ - static_cast<int64_t>(best_.rows.size())) {
        if (next >= order.size()) {
          more = false;
          break;
        }
        const RankedRow& row = order.at(next);
        if (!filling && !(row.rank <= best_.rows.back().rank)) {
          more = false;
          break;
        }
        ++next;
        batch.emplace_back(row.rowid, row.rank);
      }
      if (batch.empty()) break;
      ZARVO_TRY_STATUS(take_rows_of_source(batch));
    }
    return {};
  }

  // The batch's rows of the source with their blocks: first each block at
  // its mirror row's number (the writers give a block and its mirror row
  // one number where they can), then by its id the blocks found elsewhere.
  Status take_rows_of_source(const std::vector<std::pair<int64_t, double>>& batch) {
    Json rowids = Json::array();
    for (const auto& [rowid, rank] : batch) rowids.push_back(rowid);
    best_.blocks.reserve(best_.blocks.size() + batch.size());
    best_.rows.reserve(best_.rows.size() + batch.size());
    std::map<int64_t, MirrorRow> found;  // a row of another source is not met
    Json elsewhere = Json::array();
    ZARVO_TRY_STATUS(read_rows(*at_number_, rowids, found, &elsewhere));
    if (!elsewhere.empty()) ZARVO_TRY_STATUS(read_rows(*of_rows_, elsewhere, found, nullptr));
    for (const auto& [rowid, rank] : batch) {
      auto mirror = found.find(rowid);
      if (mirror == found.end()) continue;
      mirror->second.rank = rank;
      best_.rows.push_back(std::move(mirror->second));
    }
    return {};
  }

  // The mirror rows `rowids` of the source by `statement`; with `elsewhere`,
  // a row without its block there is listed in it instead of taken.
  Status read_rows(SqliteStatement& statement, const Json& rowids, std::map<int64_t, MirrorRow>& found,
                   Json* elsewhere) {
    statement.clear();
    statement.bind(1, json_compact_text(rowids)).bind(2, source_id_);
    while (true) {
      ZARVO_TRY_ASSIGN(bool row, statement.step());
      if (!row) break;
      Status read = [&]() -> Status {
        ZARVO_TRY_ASSIGN(int64_t rowid, statement.integer(kMirrorRowIdColumn));
        const bool has_block = !statement.is_null(kMirrorBlockRowIdColumn);
        if (!has_block && elsewhere) {
          elsewhere->push_back(rowid);
          return {};
        }
        ZARVO_TRY_ASSIGN(std::string block_id, statement.text(kMirrorBlockIdColumn));
        MirrorRow mirror{rowid, std::move(block_id), 0, std::nullopt};
        if (has_block) {
          mirror.block = best_.blocks.size();
          best_.blocks.push_back(search_block_from_row(statement));
        }
        found.insert_or_assign(rowid, std::move(mirror));
        return {};
      }();
      if (!read.ok()) {
        statement.reset();
        return read;
      }
    }
    return {};
  }

  SqliteConnection& db_;
  const std::string& source_id_;
  const int64_t limit_;
  const BlockColumns columns_;
  SqliteStatement* ranked_ = nullptr;
  SqliteStatement* at_number_ = nullptr;
  SqliteStatement* of_rows_ = nullptr;
  BestRows best_;
};

}  // namespace

// The join's order is bm25 ascending, ties in the mirror's row order: the
// rows are taken in the engine's rank order up to the limit and every row
// tied with the last, then put in that order and cut.
Result<std::vector<DocumentBlockCandidate>> fts_block_candidates(SqliteConnection& db, const std::string& expression,
                                                                 const std::string& source_id, int64_t limit,
                                                                 BlockColumns columns) {
  // A mirror without that row store (another form of the table) is read by
  // the engine alone, which also gives the error of a mirror that cannot be
  // read at all.
  auto apart = BestMirrorRows(db, source_id, limit, columns).read(expression, true);
  const bool blocks_read = apart.ok();
  if (!apart.ok()) apart = BestMirrorRows(db, source_id, limit, columns).read(expression, false);
  ZARVO_TRY_ASSIGN(BestRows read, std::move(apart));
  std::vector<MirrorRow>& best = read.rows;
  std::vector<Result<DocumentBlockCandidate>>& blocks = read.blocks;
  std::stable_sort(best.begin(), best.end(), [](const MirrorRow& a, const MirrorRow& b) {
    return a.rank < b.rank || (a.rank == b.rank && a.rowid < b.rowid);
  });
  if (static_cast<int64_t>(best.size()) > limit) best.resize(static_cast<size_t>(limit));
  if (best.empty()) return std::vector<DocumentBlockCandidate>{};
  if (!blocks_read) {
    // The blocks of the best rows read by one statement.
    Json ids = Json::array();
    for (const MirrorRow& mirror : best) ids.push_back(mirror.block_id);
    ZARVO_TRY_ASSIGN(SqliteStatement * by_ids, db.cached(in_form(kBlocksByIds, columns)));
    by_ids->bind(1, json_compact_text(ids));
    ZARVO_TRY_ASSIGN(std::vector<DocumentBlockCandidate> found, read_block_candidates(*by_ids, false));
    std::map<std::string, size_t> by_id;
    for (DocumentBlockCandidate& candidate : found) {
      std::string id = candidate.block_id;
      by_id.emplace(std::move(id), blocks.size());
      blocks.push_back(std::move(candidate));
    }
    for (MirrorRow& mirror : best)
      if (auto at = by_id.find(mirror.block_id); at != by_id.end()) mirror.block = at->second;
  } else {
    // A block that could not be read fails the lane as the one statement
    // over the best rows' ids would, which meets them in id order.
    const MirrorRow* failed = nullptr;
    for (const MirrorRow& mirror : best)
      if (mirror.block && !blocks[*mirror.block].ok() && (!failed || mirror.block_id < failed->block_id))
        failed = &mirror;
    if (failed) return Error{blocks[*failed->block].error(), blocks[*failed->block].error_kind()};
  }
  // A mirror row whose block is gone: the join's answer skips it and takes
  // the next best in its place.
  std::vector<size_t> uses(blocks.size(), 0);
  for (const MirrorRow& mirror : best) {
    if (!mirror.block) return fts_block_candidates_by_join(db, expression, source_id, limit, columns);
    ++uses[*mirror.block];
  }
  std::vector<DocumentBlockCandidate> rows;
  rows.reserve(best.size());
  for (const MirrorRow& mirror : best) {
    // Mirror rows of one block (ids repeated in a file edited by hand) each
    // take the block: copied but for the last.
    DocumentBlockCandidate& block = *blocks[*mirror.block];
    rows.push_back(--uses[*mirror.block] == 0 ? std::move(block) : block);
    rows.back().bm25_score = bm25_score_of_rank(mirror.rank);
  }
  return rows;
}

Result<std::vector<DocumentBlockCandidate>> scan_supplement_block_candidates(SqliteConnection& db,
                                                                             const std::string& source_id,
                                                                             const std::vector<std::string>& terms,
                                                                             int64_t limit, BlockColumns columns) {
  const std::string sql = std::string("SELECT ") + columns_of(columns) +
                          " FROM knowledge_document_blocks WHERE "
                          "source_id = ?1 AND " +
                          like_tests(terms.size(), 2, "") + " LIMIT ?" + std::to_string(2 + 3 * terms.size());
  ZARVO_TRY_ASSIGN(SqliteStatement * scan, db.cached(sql));
  scan->bind(1, source_id);
  bind_like_patterns(*scan, terms, 2);
  scan->bind(2 + 3 * static_cast<int>(terms.size()), limit);
  return read_block_candidates(*scan, false);
}

namespace {

// Many hits close together (`hits`, the first of them, in row order): the
// scan's own walk over the path index, with the LIKE tests as a column, meets
// its rows after about limit / density rows, fewer than the hit set of the
// whole table costs when the hits are dense. The walk is tried only when it
// should take at most half of what that hit set costs, and it gives up at
// that cost, so it costs at most as much again; absent when it gives up.
Result<std::optional<std::vector<DocumentBlockCandidate>>> walk_dense_hits(SqliteConnection& db,
                                                                           const std::string& source_id,
                                                                           const std::vector<std::string>& terms,
                                                                           int64_t limit, const Json& hits,
                                                                           BlockColumns columns) {
  using Walked = std::optional<std::vector<DocumentBlockCandidate>>;
  const int64_t first = hits.front().get<int64_t>(), last = hits.back().get<int64_t>();
  if (last < first) return Walked();
  const double density = static_cast<double>(hits.size()) / (static_cast<double>(last - first) + 1);
  ZARVO_TRY_ASSIGN(SqliteStatement * range, db.cached(kRowIdRange));
  ZARVO_TRY_ASSIGN(bool row, range->step());
  if (!row || range->is_null(0) || range->is_null(1)) return Walked();
  ZARVO_TRY_ASSIGN(int64_t lowest, range->integer(0));
  ZARVO_TRY_ASSIGN(int64_t highest, range->integer(1));
  range->reset();
  const double budget = density * (static_cast<double>(highest - lowest) + 1) / kHitsPerRowLookedAt;
  if (static_cast<double>(limit) / density > budget / 2) return Walked();
  const int flag = KNOWLEDGE_BLOCK_CANDIDATE_COLUMN_COUNT;
  const std::string sql = std::string("SELECT ") + columns_of(columns) + ", " + like_tests(terms.size(), 2, "") +
                          " FROM knowledge_document_blocks WHERE source_id = ?1 ORDER BY relative_path, block_index, "
                          "rowid";
  ZARVO_TRY_ASSIGN(SqliteStatement * kept, db.cached(sql));
  SqliteStatement& walk = *kept;
  walk.bind(1, source_id);
  bind_like_patterns(walk, terms, 2);
  std::vector<DocumentBlockCandidate> rows;
  double looked_at = 0;
  while (static_cast<int64_t>(rows.size()) < limit) {
    ZARVO_TRY_ASSIGN(bool stepped, walk.step());
    if (!stepped) break;
    if (++looked_at > budget) {
      walk.reset();
      return Walked();
    }
    if (walk.is_null(flag)) continue;
    ZARVO_TRY_ASSIGN(int64_t passes, walk.integer(flag));
    if (passes == 0) continue;
    ZARVO_TRY_ASSIGN(DocumentBlockCandidate candidate, search_block_from_row(walk));
    rows.push_back(std::move(candidate));
  }
  walk.reset();
  return Walked(std::move(rows));
}

// `rows` without those of the blocks read before, in their order.
std::vector<DocumentBlockCandidate> without_blocks_read(std::vector<DocumentBlockCandidate> rows,
                                                        const BlocksReadBefore* read_before) {
  if (read_before)
    std::erase_if(rows, [&](const DocumentBlockCandidate& row) { return read_before->count(row.block_id) > 0; });
  return rows;
}

// The blocks at `rowids`, in that order; a row gone meanwhile is left out.
Result<std::vector<DocumentBlockCandidate>> blocks_at_rowids(SqliteConnection& db, const std::vector<int64_t>& rowids,
                                                             BlockColumns columns) {
  std::vector<DocumentBlockCandidate> rows;
  if (rowids.empty()) return rows;
  ZARVO_TRY_ASSIGN(SqliteStatement * at, db.cached(in_form(kBlocksAtRowIds, columns)));
  Json list = Json::array();
  for (int64_t rowid : rowids) list.push_back(rowid);
  at->bind(1, json_compact_text(list));
  std::unordered_map<int64_t, DocumentBlockCandidate> read;
  read.reserve(rowids.size());
  Status taken = [&]() -> Status {
    while (true) {
      ZARVO_TRY_ASSIGN(bool row, at->step());
      if (!row) return {};
      ZARVO_TRY_ASSIGN(int64_t rowid, at->integer(KNOWLEDGE_BLOCK_CANDIDATE_COLUMN_COUNT));
      ZARVO_TRY_ASSIGN(DocumentBlockCandidate block, search_block_from_row(*at));
      read.insert_or_assign(rowid, std::move(block));
    }
  }();
  if (!taken.ok()) {
    at->reset();
    return std::move(taken).take_error();
  }
  rows.reserve(read.size());
  for (int64_t rowid : rowids)
    if (auto found = read.find(rowid); found != read.end()) rows.push_back(std::move(found->second));
  return rows;
}

}  // namespace

Result<std::vector<DocumentBlockCandidate>> supplement_block_candidates(SqliteConnection& db,
                                                                        const std::string& source_id,
                                                                        const std::vector<std::string>& terms,
                                                                        int64_t limit, BlockColumns columns,
                                                                        const BlocksReadBefore* read_before) {
  if (read_before && read_before->empty()) read_before = nullptr;
  ZARVO_TRY_ASSIGN(std::optional<std::string> expression, trigram_expression(db, terms));
  if (!expression) {
    ZARVO_TRY_ASSIGN(auto scanned, scan_supplement_block_candidates(db, source_id, terms, limit, columns));
    return without_blocks_read(std::move(scanned), read_before);
  }
  // The source's blocks the table leaves out are candidates whatever the terms.
  std::vector<int64_t> long_blocks;
  {
    ZARVO_TRY_ASSIGN(SqliteStatement * of_source, db.cached(kLongBlocksOf));
    of_source->bind(1, source_id);
    while (true) {
      ZARVO_TRY_ASSIGN(bool row, of_source->step());
      if (!row) break;
      ZARVO_TRY_ASSIGN(int64_t rowid, of_source->integer(0));
      long_blocks.push_back(rowid);
    }
  }
  if (expression->empty() && long_blocks.empty()) return std::vector<DocumentBlockCandidate>{};
  // The hits are read up to four per row wanted. Few: those blocks are read
  // and put in the scan's order (the path index's: path, block number, row).
  // Many: the scan's own statement with the hits as a first test, which
  // reads only the path index, so a block is read only when it is a hit and
  // the walk stops at the limit as the scan's does ("+rowid" keeps the walk
  // on the path index); the rows read to tell are a small part of that hit
  // set.
  const int64_t bound = limit > INT64_MAX / kFewHitsFactor ? INT64_MAX - 1 : limit * kFewHitsFactor;
  std::vector<int64_t> indexed_hits;
  bool few = static_cast<int64_t>(long_blocks.size()) < bound;
  if (!expression->empty()) {
    ZARVO_TRY_ASSIGN(SqliteStatement * matched, db.cached(kTrigramHits));
    matched->bind(1, *expression);
    while (few) {
      ZARVO_TRY_ASSIGN(bool row, matched->step());
      if (!row) break;
      if (static_cast<int64_t>(indexed_hits.size() + long_blocks.size()) >= bound) {
        few = false;
        break;
      }
      ZARVO_TRY_ASSIGN(int64_t rowid, matched->integer(0));
      indexed_hits.push_back(rowid);
    }
    matched->reset();
  }
  // Both lists are in row order: the hits are too.
  std::vector<int64_t> merged;
  merged.reserve(indexed_hits.size() + long_blocks.size());
  std::merge(indexed_hits.begin(), indexed_hits.end(), long_blocks.begin(), long_blocks.end(),
             std::back_inserter(merged));
  Json hits = Json::array();
  for (int64_t rowid : merged) hits.push_back(rowid);
  if (few && hits.empty()) return std::vector<DocumentBlockCandidate>{};
  if (!few) {
    ZARVO_TRY_ASSIGN(std::optional<std::vector<DocumentBlockCandidate>> walked,
                     walk_dense_hits(db, source_id, terms, limit, hits, columns));
    if (walked) return without_blocks_read(std::move(*walked), read_before);
  }
  const int match = 2 + 3 * static_cast<int>(terms.size());
  const std::string indexed_set = expression->empty()
                                      ? std::string("0")
                                      : "rowid IN (SELECT rowid FROM knowledge_document_blocks_trigram WHERE "
                                        "knowledge_document_blocks_trigram MATCH ?" +
                                            std::to_string(match) + ")";
  const std::string hit_set = few ? "rowid IN (SELECT value FROM json_each(?" + std::to_string(match) + "))"
                                  : "(" + indexed_set + " OR " KNOWLEDGE_TRIGRAM_LONG ")";
  const std::string rows_taken =
      " FROM knowledge_document_blocks WHERE " +
      (few ? hit_set + " AND +source_id = ?1 AND " : "source_id = ?1 AND +" + hit_set + " AND ") +
      like_tests(terms.size(), 2, "") + (few ? " ORDER BY relative_path, block_index, rowid" : "") + " LIMIT ?" +
      std::to_string(match + 1);
  // With blocks read before, the rows are told by their ids first and only
  // the others read: a block the full-text lane read is most of what the
  // supplement meets.
  ZARVO_TRY_ASSIGN(SqliteStatement * found,
                   db.cached(std::string("SELECT ") + (read_before ? "rowid, block_id" : columns_of(columns)) +
                             rows_taken));
  found->bind(1, source_id);
  bind_like_patterns(*found, terms, 2);
  found->bind(match, few ? json_compact_text(hits) : *expression).bind(match + 1, limit);
  if (!read_before) return read_block_candidates(*found, false);
  std::vector<int64_t> wanted;
  Status told = [&]() -> Status {
    while (true) {
      ZARVO_TRY_ASSIGN(bool row, found->step());
      if (!row) return {};
      ZARVO_TRY_ASSIGN(std::string_view block_id, found->text_view(1));
      if (read_before->count(block_id)) continue;
      ZARVO_TRY_ASSIGN(int64_t rowid, found->integer(0));
      wanted.push_back(rowid);
    }
  }();
  if (!told.ok()) {
    found->reset();
    return std::move(told).take_error();
  }
  return blocks_at_rowids(db, wanted, columns);
}

Status clear_all_document_blocks(SqliteConnection& db) { return db.exec(kClearBlocks); }

Status ensure_block_trigram_table(SqliteConnection& db) {
  ZARVO_TRY_ASSIGN(SqliteStatement * present,
                   db.cached(
                       "SELECT (SELECT COUNT(*) FROM sqlite_master WHERE name = 'knowledge_document_blocks_trigram' "
                       "AND instr(sql, ?1) > 0) * (SELECT COUNT(*) FROM sqlite_master WHERE name = "
                       "'knowledge_document_blocks_trigram_insert' AND instr(sql, ?2) > 0)"));
  present->bind(1, kTrigramForm).bind(2, kTrigramRowsForm);
  ZARVO_TRY_ASSIGN(bool row, present->step());
  if (!row) return Error{"Query returned no rows"};
  ZARVO_TRY_ASSIGN(int64_t count, present->integer(0));
  present->reset();
  if (count > 0) return {};
  // Inside the schema step's transaction it is part of that step.
  if (!db.in_autocommit()) return db.exec(kTrigramSchema);
  return sqlite_in_transaction(db, [&] { return db.exec(kTrigramSchema); });
}

}  // namespace zarvo
