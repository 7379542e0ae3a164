// Visual sources and visual evidence of indexed blocks.
#include "json/json_optional.h"
#include "tools/knowledge_search/visual_evidence.h"

#include "helpers/text_basics.h"
#include "json/json_parse.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/schema.h"
#include "tools/knowledge_search/citation_anchor_reads.h"

namespace zarvo {

namespace {

bool referenced(const std::string& evidence_id, const std::vector<std::string>& refs) {
  for (const std::string& r : refs) {
    if (evidence_id == r) return true;
    if (evidence_id.size() > r.size() && ends_with(evidence_id, r) &&
        evidence_id[evidence_id.size() - r.size() - 1] == ':')
      return true;
  }
  return false;
}

}  // namespace

std::optional<Json> build_visual_source(const VisualBlockFields& b) {
  const bool visual =
      b.content_origin == "visual_llm" || (b.block_type.size() >= 6 && starts_with(b.block_type, "image."));
  if (!visual) return std::nullopt;
  std::string source_document =
      b.source_document_id ? *b.source_document_id : b.document_id.substr(0, b.document_id.find("#page="));
  return Json{{"unitId", text_or_null(b.visual_unit_id)},
              {"unitKind", b.page ? "pdf_page" : "image_file"},
              {"sourceId", b.source_id},
              {"documentId", b.document_id},
              {"sourceDocumentId", source_document},
              {"path", b.relative_path},
              {"absolutePath", b.absolute_path},
              {"pageNumber", b.page ? Json(*b.page) : Json(nullptr)},
              {"blockType", b.block_type},
              {"evidenceRefs", section_path_from_json_text(b.evidence_refs_json)}};
}

Result<Json> load_visual_evidence(AppState& state, const std::optional<std::string>& visual_unit_id,
                                  const std::string& evidence_refs_json) {
  Json out = Json::array();
  if (!visual_unit_id || is_blank(*visual_unit_id)) return out;
  const std::vector<std::string> refs = section_path_from_json_text(evidence_refs_json);
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(SqliteStatement * statement,
                   db.cached("SELECT evidence_id, unit_id, source_document_id, document_id, block_id, "
                             "projection_id, page_number, bbox_json, label, text FROM "
                             "knowledge_visual_evidence WHERE unit_id = ?1 ORDER BY evidence_id ASC"));
  SqliteStatement& row = *statement;
  row.bind(1, *visual_unit_id);
  while (true) {
    ZARVO_TRY_ASSIGN(bool more, row.step());
    if (!more) break;
    ZARVO_TRY_ASSIGN(std::string evidence_id, row.text(0));
    ZARVO_TRY_ASSIGN(std::string unit_id, row.text(1));
    ZARVO_TRY_ASSIGN(std::string source_document_id, row.text(2));
    ZARVO_TRY_ASSIGN(std::string document_id, row.text(3));
    ZARVO_TRY_ASSIGN(auto block_id, row.optional_text(4));
    ZARVO_TRY_ASSIGN(auto projection_id, row.optional_text(5));
    ZARVO_TRY_ASSIGN(auto page, row.optional_integer(6));
    ZARVO_TRY_ASSIGN(auto bbox_text, row.optional_text(7));
    ZARVO_TRY_ASSIGN(auto label, row.optional_text(8));
    ZARVO_TRY_ASSIGN(std::string text, row.text(9));
    if (!refs.empty() && !referenced(evidence_id, refs)) continue;
    Json bbox = nullptr;
    if (bbox_text) {
      auto parsed = parse_bounded_json(*bbox_text);
      if (parsed.ok()) bbox = std::move(parsed).value();
    }
    out.push_back(Json{{"evidenceId", evidence_id},
                       {"unitId", unit_id},
                       {"sourceDocumentId", source_document_id},
                       {"documentId", document_id},
                       {"blockId", text_or_null(block_id)},
                       {"projectionId", text_or_null(projection_id)},
                       {"pageNumber", page ? Json(*page) : Json(nullptr)},
                       {"bbox", std::move(bbox)},
                       {"label", text_or_null(label)},
                       {"text", text}});
  }
  return out;
}

}  // namespace zarvo
