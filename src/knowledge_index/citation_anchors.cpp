// Citation anchors: derivation from block texts and their writers.
#include "knowledge_index/citation_anchors.h"

#include <algorithm>
#include <set>

#include "core/utf8.h"
#include "helpers/text_basics.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/text_runs.h"

namespace zarvo {

namespace {

constexpr size_t kMaxAnchorChars = 280;

bool is_terminator(char32_t c) {
  switch (c) {
    case U'\n':
    case U'!':
    case U'.':
    case U';':
    case U'?':
    case U'\uFF01':
    case U'\uFF1B':
    case U'\uFF1F':
    case U'\u3002': return true;
    default: return false;
  }
}

// The spans of one block's text, in text order: each up to a terminator or
// `kMaxAnchorChars` characters, trimmed, the empty ones left out. Their lines
// are the file's, counted from the block's first line (the first line when
// the block does not know it).
void append_anchor_spans(const DocumentBlockRecord& block, std::vector<BlockAnchorSpan>& out) {
  const std::string& text = block.text;
  std::string buffer;
  size_t buffer_chars = 0;
  const int64_t first_line = block.line_start > 0 ? block.line_start : 1;
  int64_t count = 0, segment_start = 0, line = first_line, segment_line = first_line, index = 0;
  auto emit = [&](int64_t end_line) {
    std::string quote = trim_text(buffer);
    if (!quote.empty()) {
      BlockAnchorSpan anchor;
      anchor.anchor_id = block.block_id + "@" + std::to_string(segment_start) + "-" + std::to_string(count) + "-" +
                         std::to_string(index++);
      anchor.char_start = segment_start;
      anchor.char_end = count;
      anchor.line_start = segment_line;
      anchor.line_end = end_line;
      anchor.normalized_quote_text = normalize_quote_text(quote);
      anchor.quote_text = std::move(quote);
      out.push_back(std::move(anchor));
    }
    buffer.clear();
    buffer_chars = 0;
    segment_start = count;
  };
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = 0;
    size_t len = utf8_decode_at(text, pos, c);
    if (len == 0) {
      len = 1;
      c = 0xFFFD;
    }
    if (buffer_chars == 0) segment_line = line;
    buffer.append(text, pos, len);
    ++buffer_chars;
    ++count;
    pos += len;
    const int64_t char_line = line;
    if (c == U'\n') ++line;
    if (is_terminator(c) || buffer_chars >= kMaxAnchorChars) emit(char_line);
  }
  if (buffer_chars > 0) emit(line);
}

void append_block_anchors(const DocumentBlockRecord& block, std::vector<CitationAnchorRecord>& out) {
  for (BlockAnchorSpan& span : block_anchor_spans(block)) {
    CitationAnchorRecord anchor;
    anchor.anchor_id = std::move(span.anchor_id);
    anchor.block_id = block.block_id;
    anchor.document_id = block.document_id;
    anchor.source_id = block.source_id;
    anchor.source_name = block.source_name;
    anchor.root_path = block.root_path;
    anchor.absolute_path = block.absolute_path;
    anchor.relative_path = block.relative_path;
    anchor.file_extension = block.file_extension;
    anchor.title = block.title;
    anchor.language = block.language;
    anchor.page = block.page;
    anchor.block_type = block.block_type;
    anchor.section_path_json = block.section_path_json;
    anchor.char_start = span.char_start;
    anchor.char_end = span.char_end;
    anchor.line_start = span.line_start;
    anchor.line_end = span.line_end;
    anchor.quote_text = std::move(span.quote_text);
    anchor.normalized_quote_text = std::move(span.normalized_quote_text);
    anchor.updated_at = block.updated_at;
    out.push_back(std::move(anchor));
  }
}

std::string anchor_insert_sql(std::string_view table) {
  return "INSERT INTO " + std::string(table) + " (" + kCitationAnchorColumns +
         ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)";
}

Status insert_anchors(SqliteConnection& db, const std::vector<CitationAnchorRecord>& anchors,
                      std::string_view table = "knowledge_citation_anchors") {
  const std::string sql = anchor_insert_sql(table);
  for (const CitationAnchorRecord& a : anchors) {
    ZARVO_TRY_ASSIGN(SqliteStatement * row, db.cached(sql.c_str()));
    row->bind(1, a.anchor_id).bind(2, a.block_id).bind(3, a.document_id).bind(4, a.source_id);
    row->bind(5, a.source_name).bind(6, a.root_path).bind(7, a.absolute_path).bind(8, a.relative_path);
    row->bind(9, a.file_extension).bind(10, a.title).bind(11, a.language).bind(12, a.page).bind(13, a.block_type);
    row->bind(14, a.section_path_json).bind(15, a.char_start).bind(16, a.char_end).bind(17, a.line_start);
    row->bind(18, a.line_end).bind(19, a.quote_text).bind(20, a.normalized_quote_text).bind(21, a.updated_at);
    ZARVO_TRY_STATUS(row->run());
  }
  return {};
}

Status delete_by(SqliteConnection& db, const char* sql, const std::string& value) {
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached(sql));
  return stmt->bind(1, value).run();
}

}  // namespace

std::vector<CitationAnchorRecord> build_citation_anchors(const std::vector<DocumentBlockRecord>& blocks) {
  std::vector<CitationAnchorRecord> anchors;
  for (const DocumentBlockRecord& block : blocks) append_block_anchors(block, anchors);
  return anchors;
}

std::vector<BlockAnchorSpan> block_anchor_spans(const DocumentBlockRecord& block) {
  std::vector<BlockAnchorSpan> spans;
  append_anchor_spans(block, spans);
  return spans;
}

Result<SqliteStatement*> StagedAnchorInserts::statement(size_t count) {
  if (statements_[count]) {
    statements_[count]->clear();
    return statements_[count];
  }
  std::string sql = "INSERT INTO " + table_ + " (" + kStagedAnchorColumns + ") VALUES ";
  for (size_t i = 0; i < count; ++i) sql += i == 0 ? "(?, ?, ?, ?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?, ?, ?, ?)";
  ZARVO_TRY_ASSIGN(statements_[count], db_->cached(sql));
  return statements_[count];
}

Status StagedAnchorInserts::insert(int64_t block_row, std::string_view block_id,
                                   const std::vector<BlockAnchorSpan>& anchors) {
  constexpr int kColumns = 9;
  for (size_t first = 0; first < anchors.size(); first += kStagedAnchorsPerStatement) {
    const size_t count = std::min(kStagedAnchorsPerStatement, anchors.size() - first);
    ZARVO_TRY_ASSIGN(SqliteStatement * rows, statement(count));
    for (size_t i = 0; i < count; ++i) {
      const BlockAnchorSpan& a = anchors[first + i];
      const int c = static_cast<int>(i) * kColumns;
      const std::string_view id = a.anchor_id;
      if (id.starts_with(block_id)) rows->bind_null(c + 2).bind_in_place(c + 3, id.substr(block_id.size()));
      else rows->bind_in_place(c + 2, id).bind_null(c + 3);
      rows->bind(c + 1, block_row).bind(c + 4, a.char_start).bind(c + 5, a.char_end);
      rows->bind(c + 6, a.line_start).bind(c + 7, a.line_end).bind_in_place(c + 8, a.quote_text);
      if (a.normalized_quote_text == a.quote_text) rows->bind_null(c + 9);
      else rows->bind_in_place(c + 9, a.normalized_quote_text);
    }
    ZARVO_TRY_STATUS(rows->run());
  }
  return {};
}

Status write_citation_anchors(AppState& state, const std::vector<CitationAnchorRecord>& anchors) {
  return in_catalog_transaction(state, [&](SqliteConnection& db) -> Status {
    ZARVO_TRY_STATUS(db.exec("DELETE FROM knowledge_citation_anchors"));
    return insert_anchors(db, anchors);
  });
}

Status replace_source_citation_anchors(AppState& state, const std::string& source_id,
                                       const std::vector<CitationAnchorRecord>& anchors) {
  return in_catalog_transaction(state, [&](SqliteConnection& db) -> Status {
    ZARVO_TRY_STATUS(delete_by(db, "DELETE FROM knowledge_citation_anchors WHERE source_id = ?1", source_id));
    return insert_anchors(db, anchors);
  });
}

Status replace_document_citation_anchors(AppState& state, const std::vector<CitationAnchorRecord>& anchors) {
  if (anchors.empty()) return {};
  return in_catalog_transaction(state, [&](SqliteConnection& db) -> Status {
    std::set<std::string> documents;
    for (const CitationAnchorRecord& anchor : anchors) documents.insert(anchor.document_id);
    for (const std::string& document : documents)
      ZARVO_TRY_STATUS(delete_by(db, "DELETE FROM knowledge_citation_anchors WHERE document_id = ?1", document));
    return insert_anchors(db, anchors);
  });
}

Status delete_document_citation_anchors(AppState& state, const std::vector<std::string>& document_ids) {
  if (document_ids.empty()) return {};
  return in_catalog_transaction(state, [&](SqliteConnection& db) -> Status {
    for (const std::string& document : document_ids)
      ZARVO_TRY_STATUS(delete_by(db, "DELETE FROM knowledge_citation_anchors WHERE document_id = ?1", document));
    return Status{};
  });
}

Status delete_source_citation_anchors(AppState& state, const std::string& source_id) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  return delete_by(db, "DELETE FROM knowledge_citation_anchors WHERE source_id = ?1", source_id);
}

}  // namespace zarvo
