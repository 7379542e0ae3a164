// One knowledge item's detail: its record read afresh from the space's
// knowledge folder and, for a document source, the visual blocks the index
// extracted from its images and pages, each with the facts it cites.
#include <set>

#include "app_state/workspace.h"
#include "json/json_parse.h"
#include "knowledge/knowledge_library.h"
#include "knowledge_index/schema.h"
#include "workspace/knowledge_folder_readers.h"

namespace zarvo {

namespace {

constexpr const char* kNoteKinds[] = {"redbook-note", "link-article", "zhihu-answer", "zhihu-article",
                                      "wechat-article"};

// Visual blocks of one source in file, page and block order (no page first).
constexpr const char* kVisualBlocks =
    "SELECT b.block_id, b.relative_path, b.absolute_path, b.page, b.block_type, b.text, b.visual_unit_id, "
    "b.evidence_refs_json, u.unit_kind, u.manifest_json "
    "FROM knowledge_document_blocks b LEFT JOIN knowledge_visual_units u ON u.unit_id = b.visual_unit_id "
    "WHERE b.source_id = ?1 AND (b.content_origin = 'visual_llm' OR b.block_type LIKE 'image.%' OR "
    "b.visual_unit_id IS NOT NULL) "
    "ORDER BY b.relative_path ASC, b.page ASC, b.block_index ASC LIMIT 40";

template <class Record>
const Record* find_by_id(const std::vector<Record>& records, const std::string& id) {
  for (const Record& record : records)
    if (record.id == id) return &record;
  return nullptr;
}

// The cited fact ids; an evidence list that is not a JSON list of texts cites nothing.
std::set<std::string> cited_fact_ids(const std::string& evidence_refs_json, Json& as_listed) {
  as_listed = Json::array();
  auto parsed = parse_bounded_json(evidence_refs_json);
  if (!parsed.ok() || !parsed->is_array()) return {};
  std::set<std::string> ids;
  for (const Json& element : *parsed) {
    if (!element.is_string()) {
      as_listed = Json::array();
      return {};
    }
    ids.insert(element.get<std::string>());
    as_listed.push_back(element);
  }
  return ids;
}

Json string_or_null(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? *it : Json();
}

Json visual_evidence(const std::optional<Json>& manifest, const std::set<std::string>& cited) {
  Json items = Json::array();
  if (!manifest || !manifest->is_object()) return items;
  auto facts = manifest->find("factBlocks");
  if (facts == manifest->end() || !facts->is_array()) return items;
  for (const Json& fact : *facts) {
    if (!cited.empty()) {
      const Json id = string_or_null(fact, "id");
      if (!id.is_string() || !cited.contains(id.get<std::string>())) continue;
    }
    Json bbox;
    if (fact.is_object()) {
      if (auto it = fact.find("bbox"); it != fact.end()) bbox = *it;
    }
    items.push_back(Json{{"id", string_or_null(fact, "id")},
                         {"kind", string_or_null(fact, "kind")},
                         {"title", string_or_null(fact, "title")},
                         {"text", string_or_null(fact, "text")},
                         {"bbox", std::move(bbox)}});
  }
  return items;
}

// The summary's `short` when it has that key (null unless a text), else its `title` the same way.
Json manifest_summary(const std::optional<Json>& manifest) {
  if (!manifest || !manifest->is_object()) return nullptr;
  auto summary = manifest->find("summary");
  if (summary == manifest->end() || !summary->is_object()) return nullptr;
  if (summary->contains("short")) return string_or_null(*summary, "short");
  return string_or_null(*summary, "title");
}

Result<Json> visual_block_view(const SqliteStatement& row) {
  ZARVO_TRY_ASSIGN(std::string block_id, row.text(0));
  ZARVO_TRY_ASSIGN(std::string relative_path, row.text(1));
  ZARVO_TRY_ASSIGN(std::string absolute_path, row.text(2));
  ZARVO_TRY_ASSIGN(std::optional<int64_t> page, row.optional_integer(3));
  ZARVO_TRY_ASSIGN(std::string block_type, row.text(4));
  ZARVO_TRY_ASSIGN(std::string text, row.text(5));
  ZARVO_TRY_ASSIGN(std::optional<std::string> unit_id, row.optional_text(6));
  ZARVO_TRY_ASSIGN(std::string evidence_refs_json, row.text(7));
  ZARVO_TRY_ASSIGN(std::optional<std::string> unit_kind, row.optional_text(8));
  ZARVO_TRY_ASSIGN(std::optional<std::string> manifest_json, row.optional_text(9));
  Json evidence_refs;
  const std::set<std::string> cited = cited_fact_ids(evidence_refs_json, evidence_refs);
  std::optional<Json> manifest;
  if (manifest_json) {
    if (auto parsed = parse_bounded_json(*manifest_json); parsed.ok()) manifest = std::move(parsed).value();
  }
  return Json{{"blockId", std::move(block_id)},
              {"path", std::move(relative_path)},
              {"absolutePath", std::move(absolute_path)},
              {"page", page ? Json(*page) : Json()},
              {"blockType", std::move(block_type)},
              {"text", std::move(text)},
              {"visualUnitId", unit_id ? Json(*unit_id) : Json()},
              {"evidenceRefs", std::move(evidence_refs)},
              {"visualEvidence", visual_evidence(manifest, cited)},
              {"unitKind", unit_kind ? Json(*unit_kind) : Json()},
              {"summary", manifest_summary(manifest)}};
}

Result<Json> visual_blocks_of(AppState& state, const std::string& source_id) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(SqliteStatement query, prepare_statement(db, kVisualBlocks));
  query.bind(1, source_id);
  Json blocks = Json::array();
  while (true) {
    ZARVO_TRY_ASSIGN(bool has_row, query.step());
    if (!has_row) break;
    ZARVO_TRY_ASSIGN(Json block, visual_block_view(query));
    blocks.push_back(std::move(block));
  }
  return blocks;
}

bool is_note_kind(const std::string& kind) {
  for (const char* note_kind : kNoteKinds)
    if (kind == note_kind) return true;
  return false;
}

}  // namespace

Result<Json> get_knowledge_item_detail(AppState& state, const KnowledgeItemDetailRequest& request) {
  const std::string& kind = request.kind;
  const bool note = is_note_kind(kind);
  if (!note && kind != "youtube-video" && kind != "document-source") return Error{"未知知识项类型: " + kind};
  ZARVO_TRY_ASSIGN(HeldFolder knowledge_dir, held_workspace_folder(state, "knowledge"));
  if (note) {
    // Any note kind finds any note with the id, whatever the note's own kind.
    auto notes = load_platform_note_records(knowledge_dir);
    const KnowledgeNoteRecord* found = find_by_id(notes, request.item_id);
    if (!found) return Error{"未找到知识笔记"};
    return record_to_value(*found);
  }
  if (kind == "youtube-video") {
    auto videos = load_youtube_video_records(knowledge_dir);
    const YoutubeVideoRecord* found = find_by_id(videos, request.item_id);
    if (!found) return Error{"未找到 YouTube 视频"};
    return record_to_value(*found);
  }
  auto sources = load_document_source_records(knowledge_dir);
  const DocumentKnowledgeSourceRecord* found = find_by_id(sources, request.item_id);
  if (!found) return Error{"未找到文档源"};
  Json detail = record_to_value(*found);
  ZARVO_TRY_ASSIGN(detail["visualBlocks"], visual_blocks_of(state, found->id));
  return detail;
}

}  // namespace zarvo
