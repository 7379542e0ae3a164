// Citation anchors: sentence-sized spans of a block's text that a knowledge
// search can quote and point to, "<block>@<start>-<end>-<n>".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/document_block_record.h"

namespace zarvo {

struct CitationAnchorRecord {
  std::string anchor_id;
  std::string block_id;
  std::string document_id;
  std::string source_id;
  std::string source_name;
  std::string root_path;
  std::string absolute_path;
  std::string relative_path;
  std::optional<std::string> file_extension;
  std::optional<std::string> title;
  std::optional<std::string> language;
  std::optional<int64_t> page;
  std::string block_type;
  std::string section_path_json;
  int64_t char_start = 0;
  int64_t char_end = 0;
  int64_t line_start = 1;
  int64_t line_end = 1;
  std::string quote_text;
  std::string normalized_quote_text;
  std::string updated_at;
};

// The columns of an anchor row, in the order the writers bind them.
inline constexpr const char* kCitationAnchorColumns =
    "anchor_id, block_id, document_id, source_id, source_name, root_path, absolute_path, relative_path, "
    "file_extension, title, language, page, block_type, section_path_json, char_start, char_end, line_start, "
    "line_end, quote_text, normalized_quote_text, updated_at";

// Block by block, each in text order. Pure.
std::vector<CitationAnchorRecord> build_citation_anchors(const std::vector<DocumentBlockRecord>& blocks);
// A staged anchor holds only what is its own; the rest it takes from its
// block, whose staged row `block_row` names. An id that begins with its
// block's id keeps only the rest (`id_tail`, the id itself NULL), and a
// normalised quote equal to the quote is NULL: most quotes of Chinese text
// and every id would otherwise be staged twice.
inline constexpr const char* kStagedAnchorColumns =
    "block_row, anchor_id, id_tail, char_start, char_end, line_start, line_end, quote_text, normalized_quote_text";
// The anchor columns (`kCitationAnchorColumns`, in order) from a staged anchor
// `a` joined to its staged block `b`.
inline constexpr const char* kStagedAnchorSelection =
    "COALESCE(a.anchor_id, b.block_id || a.id_tail), b.block_id, b.document_id, b.source_id, b.source_name, "
    "b.root_path, b.absolute_path, b.relative_path, b.file_extension, b.title, b.language, b.page, b.block_type, "
    "b.section_path_json, a.char_start, a.char_end, a.line_start, a.line_end, a.quote_text, "
    "COALESCE(a.normalized_quote_text, a.quote_text), b.updated_at";
// What is an anchor's own (the rest it takes from its block).
struct BlockAnchorSpan {
  std::string anchor_id;
  int64_t char_start = 0;
  int64_t char_end = 0;
  int64_t line_start = 1;
  int64_t line_end = 1;
  std::string quote_text;
  std::string normalized_quote_text;
};
// One block's anchors in text order, as `build_citation_anchors` makes them. Pure.
std::vector<BlockAnchorSpan> block_anchor_spans(const DocumentBlockRecord& block);
// Up to this many anchors go in with one statement: a block's anchors cost
// one or two steps, not one each.
inline constexpr size_t kStagedAnchorsPerStatement = 16;
// Writes blocks' anchors into `table` (of `kStagedAnchorColumns`), one
// block's at a time, so a run holds only one block's anchors at a time. Its
// statements are prepared once, at their first use; it must not outlive `db`.
class StagedAnchorInserts {
 public:
  StagedAnchorInserts(SqliteConnection& db, std::string_view table) : db_(&db), table_(table) {}
  // The anchors' texts are read in place while they are written.
  Status insert(int64_t block_row, std::string_view block_id, const std::vector<BlockAnchorSpan>& anchors);

 private:
  Result<SqliteStatement*> statement(size_t count);
  SqliteConnection* db_;
  std::string table_;
  std::array<SqliteStatement*, kStagedAnchorsPerStatement + 1> statements_{};
};

Status write_citation_anchors(AppState& state, const std::vector<CitationAnchorRecord>& anchors);
Status replace_source_citation_anchors(AppState& state, const std::string& source_id,
                                       const std::vector<CitationAnchorRecord>& anchors);
Status replace_document_citation_anchors(AppState& state, const std::vector<CitationAnchorRecord>& anchors);
Status delete_document_citation_anchors(AppState& state, const std::vector<std::string>& document_ids);
Status delete_source_citation_anchors(AppState& state, const std::string& source_id);

}  // namespace zarvo
