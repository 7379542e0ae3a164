// Knowledge Read: a window of a file's lines, one citation anchor, or one
// indexed block. The file is streamed: only the window's text is kept while
// every line is counted.
#include <limits>

#include "helpers/json_members.h"
#include "json/json_optional.h"
#include "helpers/text_basics.h"
#include "knowledge/source_shown_name.h"
#include "knowledge_index/document_block_rows.h"
#include "tools/knowledge_search/citation_anchor_reads.h"
#include "tools/knowledge_search/evidence_pack.h"
#include "tools/knowledge_search/knowledge_paths.h"
#include "tools/knowledge_search/knowledge_text_lines.h"
#include "tools/knowledge_search/knowledge_tool.h"
#include "tools/knowledge_search/visual_evidence.h"
#include "tools/workspace_search/bounded_options.h"

namespace zarvo {

namespace {

constexpr std::string_view kRequiresPath = "Read(path=\"knowledge://...\") requires path";
constexpr uint64_t kReadDefaultLimit = 160;
constexpr uint64_t kReadMaxLimit = 400;
constexpr uint64_t kMaxCharsDefault = 8000;
constexpr uint64_t kMaxCharsMax = 20000;

// Keeps the lines [offset, offset + limit) joined by "\n", up to `max_chars`
// characters, and counts every line and the joined text's characters.
class WindowReader final : public TextLineSink {
 public:
  WindowReader(uint64_t offset, uint64_t limit, uint64_t max_chars)
      : first_(offset),
        end_(limit > std::numeric_limits<uint64_t>::max() - offset ? std::numeric_limits<uint64_t>::max()
                                                                   : offset + limit),
        max_chars_(max_chars) {}

  void text(std::string_view run) override {
    if (!in_window()) return;
    if (!line_started_) start_line();
    add(run);
  }

  void line_end() override {
    if (in_window() && !line_started_) start_line();
    line_started_ = false;
    ++lines_;
  }

  uint64_t total_lines() const { return lines_; }
  bool truncated() const { return joined_chars_ > max_chars_; }
  const std::string& content() const { return content_; }

 private:
  bool in_window() const { return lines_ >= first_ && lines_ < end_; }
  void start_line() {
    line_started_ = true;
    if (lines_ > first_) add("\n");
  }
  // Keeps characters while fewer than `max_chars_` are kept, and counts
  // them up to one past it (which says the text was cut).
  void add(std::string_view run) {
    if (joined_chars_ > max_chars_) return;
    size_t i = 0;
    while (i < run.size() && joined_chars_ < max_chars_) {
      size_t len = 1;
      while (i + len < run.size() && (static_cast<unsigned char>(run[i + len]) & 0xC0) == 0x80) ++len;
      content_.append(run.substr(i, len));
      ++joined_chars_;
      i += len;
    }
    if (i < run.size()) joined_chars_ = max_chars_ + 1;
  }

  uint64_t first_;
  uint64_t end_;
  uint64_t max_chars_;
  uint64_t lines_ = 0;
  uint64_t joined_chars_ = 0;
  bool line_started_ = false;
  std::string content_;
};

Result<Json> read_path(const KnowledgeScope& scope, const Json& arguments) {
  auto path = json_non_empty_string(arguments, "path");
  if (!path) return make_error(std::string(kRequiresPath));
  const std::string relative = normalize_knowledge_path(scope.kind, *path);
  const uint64_t offset = json_bounded_usize(arguments, "offset", 0, std::numeric_limits<uint64_t>::max());
  const uint64_t limit = json_bounded_usize(arguments, "limit", kReadDefaultLimit, kReadMaxLimit);
  const uint64_t max_chars = json_bounded_usize(arguments, "maxChars", kMaxCharsDefault, kMaxCharsMax);
  ZARVO_TRY_ASSIGN(std::filesystem::path joined, resolve_knowledge_path(scope.root, relative));
  ZARVO_TRY_ASSIGN(KnowledgeFile file, open_knowledge_file(scope.root, joined, relative));
  WindowReader reader(offset, limit, max_chars);
  ZARVO_TRY_ASSIGN(bool valid, stream_text_lines(file.fd(), reader));
  if (!valid) return make_error("stream did not contain valid UTF-8");

  const uint64_t total = reader.total_lines();
  const uint64_t start = std::min(offset, total);
  const uint64_t end =
      std::min(total, limit > std::numeric_limits<uint64_t>::max() - start ? std::numeric_limits<uint64_t>::max()
                                                                           : start + limit);
  Json answer = Json::object();
  add_scope_summary(answer, scope);
  answer["path"] = relative;
  answer["absolutePath"] = path_display_text(joined);
  answer["lineStart"] = offset < end ? start + 1 : 0;
  answer["lineEnd"] = end;
  answer["totalLines"] = total;
  answer["truncated"] = reader.truncated();
  answer["content"] = reader.content();
  return answer;
}

// The scope's entries of the anchor and block answers.
Json item_scope_fields(const KnowledgeScope& scope) {
  return Json{{"scopeKind", std::string(knowledge_scope_kind_name(scope.kind))},
              {"memberId", text_or_null(scope.member_id)},
              {"memberName", text_or_null(scope.member_name)},
              {"scopeLanguage", text_or_null(scope.language)},
              {"languageDetectionStatus", text_or_null(scope.language_detection_status)}};
}

VisualBlockFields visual_fields(const DocumentBlockRecord& b) {
  return VisualBlockFields{b.content_origin,    b.source_id,      b.document_id,
                           b.relative_path,     b.absolute_path,  b.page,
                           b.block_type,        b.visual_unit_id, b.source_document_id,
                           b.evidence_refs_json};
}

Json ocr_confidence(const DocumentBlockRecord& b) {
  return b.content_origin == "ocr" && b.ocr_confidence ? Json(*b.ocr_confidence) : Json(nullptr);
}

Result<Json> read_anchor(AppState& state, const KnowledgeScope& scope, const Json& arguments,
                         const std::string& anchor_id) {
  const uint64_t max_chars = json_bounded_usize(arguments, "maxChars", kMaxCharsDefault, kMaxCharsMax);
  ZARVO_TRY_ASSIGN(auto anchor, get_citation_anchor(state, anchor_id));
  if (!anchor) return make_error("knowledge anchor does not exist: " + anchor_id);
  ZARVO_TRY_ASSIGN(auto block, get_document_block(state, anchor->block_id));
  Json evidence = Json::array();
  if (block) {
    ZARVO_TRY_ASSIGN(evidence, load_visual_evidence(state, block->visual_unit_id, block->evidence_refs_json));
  }
  ZARVO_TRY_ASSIGN(std::vector<SpaceRecord> spaces, store_spaces(state));
  Json answer = item_scope_fields(scope);
  Json fields = citation_anchor_json(*anchor, spaces);
  fields.erase("quoteText");
  answer.update(fields);
  answer["contentOrigin"] = block ? Json(block->content_origin) : Json(nullptr);
  answer["ocrConfidence"] = block ? ocr_confidence(*block) : Json(nullptr);
  std::optional<Json> source = block ? build_visual_source(visual_fields(*block)) : std::nullopt;
  answer["visualSource"] = source ? *source : Json(nullptr);
  answer["visualEvidence"] = std::move(evidence);
  answer["content"] = truncate_chars(anchor->quote_text, max_chars);
  return answer;
}

Result<Json> read_block(AppState& state, const KnowledgeScope& scope, const Json& arguments,
                        const std::string& block_id) {
  const uint64_t max_chars = json_bounded_usize(arguments, "maxChars", kMaxCharsDefault, kMaxCharsMax);
  ZARVO_TRY_ASSIGN(auto found, get_document_block(state, block_id));
  if (!found) return make_error("knowledge block does not exist: " + block_id);
  const DocumentBlockRecord& b = *found;
  ZARVO_TRY_ASSIGN(auto anchors, list_block_citation_anchors(state, b.block_id));
  ZARVO_TRY_ASSIGN(Json evidence, load_visual_evidence(state, b.visual_unit_id, b.evidence_refs_json));
  Json anchor_ids = citation_anchor_ids(anchors);
  ZARVO_TRY_ASSIGN(std::vector<SpaceRecord> spaces, store_spaces(state));
  Json anchor_objects = citation_anchors_json(anchors, spaces);
  Json answer = item_scope_fields(scope);
  answer["sourceId"] = b.source_id;
  answer["sourceName"] = shown_source_name(spaces, b.source_name);
  answer["documentId"] = b.document_id;
  answer["blockId"] = b.block_id;
  answer["anchorIds"] = std::move(anchor_ids);
  answer["anchors"] = std::move(anchor_objects);
  answer["rootPath"] = b.root_path;
  answer["path"] = b.relative_path;
  answer["absolutePath"] = b.absolute_path;
  answer["title"] = text_or_null(b.title);
  answer["language"] = text_or_null(b.language);
  answer["contentOrigin"] = b.content_origin;
  answer["ocrConfidence"] = ocr_confidence(b);
  auto source = build_visual_source(visual_fields(b));
  answer["visualSource"] = source ? *source : Json(nullptr);
  answer["visualEvidence"] = std::move(evidence);
  answer["legalMetadata"] = legal_metadata_json(b);
  answer["page"] = b.page ? Json(*b.page) : Json(nullptr);
  answer["blockType"] = b.block_type;
  answer["sectionPath"] = section_path_from_json_text(b.section_path_json);
  answer["blockIndex"] = b.block_index;
  answer["lineStart"] = b.line_start;
  answer["lineEnd"] = b.line_end;
  answer["content"] = truncate_chars(b.text, max_chars);
  return answer;
}

}  // namespace

Result<Json> knowledge_read(AppState& state, const std::optional<std::string>& session_id, const Json& arguments) {
  ZARVO_TRY_ASSIGN(KnowledgeScope scope, resolve_knowledge_scope(state, session_id, arguments));
  if (scope.source_id) {
    if (auto anchor = json_non_empty_string(arguments, "anchorId"))
      return read_anchor(state, scope, arguments, *anchor);
    if (auto block = json_non_empty_string(arguments, "blockId")) return read_block(state, scope, arguments, *block);
  }
  return read_path(scope, arguments);
}

}  // namespace zarvo
