// Citation anchor lookups: each takes a catalog connection from the pool
// after making sure the catalog exists, and binds every value it is given.
#include "json/json_optional.h"
#include "tools/knowledge_search/citation_anchor_reads.h"

#include "json/json_parse.h"
#include "json/json_write.h"
#include "knowledge/source_shown_name.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/text_runs.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace zarvo {

namespace {

#define ANCHOR_COLUMNS_OF(p) \
  p "anchor_id, " p "block_id, " p "document_id, " p "source_id, " p "source_name, " p "root_path, " p \
    "absolute_path, " p "relative_path, " p "file_extension, " p "title, " p "language, " p "page, " p \
    "block_type, " p "section_path_json, " p "char_start, " p "char_end, " p "line_start, " p "line_end, " p \
    "quote_text"
#define ANCHOR_COLUMNS ANCHOR_COLUMNS_OF("")

// The anchors of the blocks in ?1, each told by its block, start and row and
// whether its quote holds the needle ?2, read from the block index alone but
// for the quote the test reads.
constexpr const char* kAnchorsOfBlocksTold =
    "SELECT block_id, char_start, rowid, normalized_quote_text LIKE ?2 FROM knowledge_citation_anchors WHERE "
    "block_id IN (SELECT value FROM json_each(?1))";
// Anchors by their row numbers, each with its number after its columns.
constexpr const char* kAnchorsAtRowIds = "SELECT " ANCHOR_COLUMNS
                                         ", rowid FROM knowledge_citation_anchors WHERE rowid IN (SELECT value FROM "
                                         "json_each(?1))";
constexpr int kAnchorRowIdColumn = 19;

Result<CitationAnchorRecord> citation_anchor_from_row(const SqliteStatement& row) {
  CitationAnchorRecord a;
  ZARVO_TRY_ASSIGN(a.anchor_id, row.text(0));
  ZARVO_TRY_ASSIGN(a.block_id, row.text(1));
  ZARVO_TRY_ASSIGN(a.document_id, row.text(2));
  ZARVO_TRY_ASSIGN(a.source_id, row.text(3));
  ZARVO_TRY_ASSIGN(a.source_name, row.text(4));
  ZARVO_TRY_ASSIGN(a.root_path, row.text(5));
  ZARVO_TRY_ASSIGN(a.absolute_path, row.text(6));
  ZARVO_TRY_ASSIGN(a.relative_path, row.text(7));
  ZARVO_TRY_ASSIGN(a.file_extension, row.optional_text(8));
  ZARVO_TRY_ASSIGN(a.title, row.optional_text(9));
  ZARVO_TRY_ASSIGN(a.language, row.optional_text(10));
  ZARVO_TRY_ASSIGN(a.page, row.optional_integer(11));
  ZARVO_TRY_ASSIGN(a.block_type, row.text(12));
  ZARVO_TRY_ASSIGN(a.section_path_json, row.text(13));
  ZARVO_TRY_ASSIGN(a.char_start, row.integer(14));
  ZARVO_TRY_ASSIGN(a.char_end, row.integer(15));
  ZARVO_TRY_ASSIGN(a.line_start, row.integer(16));
  ZARVO_TRY_ASSIGN(a.line_end, row.integer(17));
  ZARVO_TRY_ASSIGN(a.quote_text, row.text(18));
  return a;
}

Result<std::vector<CitationAnchorRecord>> collect(SqliteStatement& statement) {
  std::vector<CitationAnchorRecord> out;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, statement.step());
    if (!row) return out;
    ZARVO_TRY_ASSIGN(CitationAnchorRecord anchor, citation_anchor_from_row(statement));
    out.push_back(std::move(anchor));
  }
}

}  // namespace

std::vector<std::string> section_path_from_json_text(std::string_view text) {
  auto parsed = parse_bounded_json(text);
  if (!parsed.ok() || !parsed->is_array()) return {};
  std::vector<std::string> out;
  for (const Json& part : *parsed) {
    if (!part.is_string()) return {};
    out.push_back(part.get<std::string>());
  }
  return out;
}

Json citation_anchor_json(const CitationAnchorRecord& a, const std::vector<SpaceRecord>& spaces) {
  // Member by member: cheaper than a braced list (a search builds one per anchor).
  Json anchor = Json::object();
  anchor["anchorId"] = a.anchor_id;
  anchor["blockId"] = a.block_id;
  anchor["documentId"] = a.document_id;
  anchor["sourceId"] = a.source_id;
  anchor["sourceName"] = shown_source_name(spaces, a.source_name);
  anchor["rootPath"] = a.root_path;
  anchor["path"] = a.relative_path;
  anchor["absolutePath"] = a.absolute_path;
  anchor["fileExtension"] = text_or_null(a.file_extension);
  anchor["title"] = text_or_null(a.title);
  anchor["language"] = text_or_null(a.language);
  anchor["page"] = a.page ? Json(*a.page) : Json(nullptr);
  anchor["blockType"] = a.block_type;
  anchor["sectionPath"] = section_path_from_json_text(a.section_path_json);
  anchor["charStart"] = a.char_start;
  anchor["charEnd"] = a.char_end;
  anchor["lineStart"] = a.line_start;
  anchor["lineEnd"] = a.line_end;
  anchor["quoteText"] = a.quote_text;
  return anchor;
}

Json citation_anchor_ids(const std::vector<CitationAnchorRecord>& anchors) {
  Json ids = Json::array();
  for (const auto& anchor : anchors) ids.push_back(anchor.anchor_id);
  return ids;
}

Json citation_anchors_json(const std::vector<CitationAnchorRecord>& anchors, const std::vector<SpaceRecord>& spaces) {
  Json out = Json::array();
  for (const auto& anchor : anchors) out.push_back(citation_anchor_json(anchor, spaces));
  return out;
}

Result<std::optional<CitationAnchorRecord>> get_citation_anchor(AppState& state, const std::string& anchor_id) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(SqliteStatement * statement,
                   db.cached("SELECT " ANCHOR_COLUMNS " FROM knowledge_citation_anchors WHERE anchor_id = ?1"));
  statement->bind(1, anchor_id);
  ZARVO_TRY_ASSIGN(auto rows, collect(*statement));
  if (rows.empty()) return std::optional<CitationAnchorRecord>();
  return std::optional<CitationAnchorRecord>(std::move(rows.front()));
}

namespace {

Result<std::vector<CitationAnchorRecord>> block_anchors_on(SqliteConnection& db, const std::string& block_id) {
  ZARVO_TRY_ASSIGN(SqliteStatement * statement,
                   db.cached("SELECT " ANCHOR_COLUMNS
                             " FROM knowledge_citation_anchors WHERE block_id = ?1 ORDER BY char_start ASC"));
  statement->bind(1, block_id);
  return collect(*statement);
}

}  // namespace

Result<std::vector<CitationAnchorRecord>> list_block_citation_anchors(AppState& state, const std::string& block_id) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  return block_anchors_on(db, block_id);
}

Result<std::vector<CitationAnchorRecord>> find_block_citation_anchors(AppState& state, const std::string& block_id,
                                                                      std::string_view needle, size_t limit) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  return find_block_citation_anchors_on(db, block_id, needle, limit);
}

Result<std::vector<CitationAnchorRecord>> find_block_citation_anchors_on(SqliteConnection& db,
                                                                         const std::string& block_id,
                                                                         std::string_view needle, size_t limit) {
  const int64_t effective = limit == 0 ? 1 : static_cast<int64_t>(limit);
  {
    ZARVO_TRY_ASSIGN(SqliteStatement * statement,
                     db.cached("SELECT " ANCHOR_COLUMNS " FROM knowledge_citation_anchors WHERE block_id = ?1 AND "
                               "normalized_quote_text LIKE ?2 ORDER BY char_start ASC LIMIT ?3"));
    statement->bind(1, block_id).bind(2, "%" + normalize_quote_text(needle) + "%").bind(3, effective);
    ZARVO_TRY_ASSIGN(auto found, collect(*statement));
    if (!found.empty()) return found;
  }
  ZARVO_TRY_ASSIGN(auto all, block_anchors_on(db, block_id));
  if (all.size() > static_cast<size_t>(effective)) all.resize(static_cast<size_t>(effective));
  return all;
}

Result<std::map<std::string, std::vector<CitationAnchorRecord>>> find_blocks_citation_anchors_on(
    SqliteConnection& db, const std::vector<std::string>& block_ids, std::string_view needle, size_t limit) {
  std::map<std::string, std::vector<CitationAnchorRecord>> out;
  if (block_ids.empty()) return out;
  const int64_t effective = limit == 0 ? 1 : static_cast<int64_t>(limit);
  Json wanted = Json::array();
  for (const std::string& id : block_ids) wanted.push_back(id);
  // Per block: its anchors whose quote holds the needle when it has any,
  // else all of them; first by char_start (then row, as the block index
  // reads them), at most `effective`. The choice is made on each anchor's
  // block, start, row and test alone, and only the chosen rows are then
  // read whole: every anchor's quotes and paths cost more than the choice.
  struct Told {
    int64_t start = 0, rowid = 0;
    bool hit = false;
  };
  std::map<std::string, std::vector<Told>> told;
  {
    ZARVO_TRY_ASSIGN(SqliteStatement * statement, db.cached(kAnchorsOfBlocksTold));
    statement->bind(1, json_compact_text(wanted)).bind(2, "%" + normalize_quote_text(needle) + "%");
    Status read = [&]() -> Status {
      while (true) {
        ZARVO_TRY_ASSIGN(bool row, statement->step());
        if (!row) return {};
        ZARVO_TRY_ASSIGN(std::string block_id, statement->text(0));
        ZARVO_TRY_ASSIGN(int64_t start, statement->integer(1));
        ZARVO_TRY_ASSIGN(int64_t rowid, statement->integer(2));
        ZARVO_TRY_ASSIGN(int64_t hit, statement->integer(3));
        told[std::move(block_id)].push_back({start, rowid, hit != 0});
      }
    }();
    if (!read.ok()) {
      statement->reset();
      return std::move(read).take_error();
    }
  }
  std::vector<std::pair<const std::string*, int64_t>> chosen;  // block, row; in block order and place
  for (auto& [block_id, anchors] : told) {
    const bool any_hit = std::any_of(anchors.begin(), anchors.end(), [](const Told& a) { return a.hit; });
    std::erase_if(anchors, [&](const Told& a) { return a.hit != any_hit; });
    std::sort(anchors.begin(), anchors.end(), [](const Told& a, const Told& b) {
      return a.start < b.start || (a.start == b.start && a.rowid < b.rowid);
    });
    if (anchors.size() > static_cast<size_t>(effective)) anchors.resize(static_cast<size_t>(effective));
    for (const Told& a : anchors) chosen.emplace_back(&block_id, a.rowid);
  }
  if (chosen.empty()) return out;
  Json rowids = Json::array();
  for (const auto& [block_id, rowid] : chosen) rowids.push_back(rowid);
  ZARVO_TRY_ASSIGN(SqliteStatement * whole, db.cached(kAnchorsAtRowIds));
  whole->bind(1, json_compact_text(rowids));
  std::unordered_map<int64_t, CitationAnchorRecord> read;
  read.reserve(chosen.size());
  Status rows = [&]() -> Status {
    while (true) {
      ZARVO_TRY_ASSIGN(bool row, whole->step());
      if (!row) return {};
      ZARVO_TRY_ASSIGN(int64_t rowid, whole->integer(kAnchorRowIdColumn));
      ZARVO_TRY_ASSIGN(CitationAnchorRecord anchor, citation_anchor_from_row(*whole));
      read.insert_or_assign(rowid, std::move(anchor));
    }
  }();
  if (!rows.ok()) {
    whole->reset();
    return std::move(rows).take_error();
  }
  for (const auto& [block_id, rowid] : chosen)
    if (auto found = read.find(rowid); found != read.end()) out[*block_id].push_back(std::move(found->second));
  return out;
}

}  // namespace zarvo
