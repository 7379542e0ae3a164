// Building block rows from a canonical document.
#include "knowledge_index/document_block_builder.h"

#include "helpers/text_basics.h"
#include "knowledge_index/document_block_writers.h"
#include "workspace/text_embedding.h"

namespace zarvo {
namespace {

struct VisualFields {
  std::optional<std::string> unit_id;
  std::optional<std::string> source_document_id;
  std::string evidence_refs_json = "[]";
};

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const std::string* text_member(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// The stored text when it is not blank.
std::optional<std::string> filled_text(const Json& object, const char* key) {
  const std::string* text = text_member(object, key);
  if (!text || trim_view(*text).empty()) return std::nullopt;
  return *text;
}

std::string string_array_text(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    write_json_string(out, items[i]);
  }
  out += ']';
  return out;
}

// The evidence of the first projection that matches the block: by its id
// against the block's last section, or by "image.<purpose>" against its type.
std::vector<std::string> projection_evidence(const Json& page, const CanonicalBlock& block) {
  std::vector<std::string> evidence;
  const Json* projections = member(page, "retrievalProjection");
  if (!projections || !projections->is_array()) return evidence;
  const std::string* last = block.section_path.empty() ? nullptr : &block.section_path.back();
  for (const Json& projection : *projections) {
    const std::string* id = text_member(projection, "id");
    bool matches = id ? (last && *last == *id) : last == nullptr;
    if (!matches) {
      const std::string* purpose = text_member(projection, "purpose");
      matches = purpose && block.block_type == "image." + *purpose;
    }
    if (!matches) continue;
    const Json* ids = member(projection, "evidenceIds");
    if (ids && ids->is_array())
      for (const Json& value : *ids) {
        if (!value.is_string()) continue;
        std::string trimmed = trim_text(value.get_ref<const std::string&>());
        if (!trimmed.empty()) evidence.push_back(std::move(trimmed));
      }
    return evidence;
  }
  return evidence;
}

VisualFields visual_fields(const Json& manifest, const CanonicalBlock& block) {
  std::vector<const Json*> pages;
  const Json* listed = member(manifest, "pages");
  if (listed && listed->is_array()) pages = select_manifest_pages(listed->get_ref<const Json::array_t&>(), block.page);
  else pages.push_back(&manifest);
  for (const Json* page : pages) {
    const Json* source = member(*page, "source");
    std::optional<std::string> unit = source ? filled_text(*source, "unitId") : std::nullopt;
    std::optional<std::string> source_document = source ? filled_text(*source, "sourceDocumentId") : std::nullopt;
    std::vector<std::string> evidence = projection_evidence(*page, block);
    if (unit || source_document || !evidence.empty())
      return VisualFields{std::move(unit), std::move(source_document), string_array_text(evidence)};
  }
  return {};
}

}  // namespace

std::string semantic_vector_text(std::string_view text) {
  std::string out = "[";
  const std::vector<double> vector = local_hash_embedding(text);
  for (size_t i = 0; i < vector.size(); ++i) {
    if (i) out += ',';
    write_json_double(out, vector[i]);
  }
  out += ']';
  return out;
}

std::optional<DocumentBlockRecord> build_document_block(const CanonicalDocument& d, size_t i,
                                                        const std::string& source_name, const std::string& root_path,
                                                        const std::string& updated_at) {
  const LegalMetadata& legal = d.legal_metadata;
  {
    const CanonicalBlock& block = d.blocks[i];
    std::string normalized = normalize_search_text(block.text);
    if (normalized.empty()) return std::nullopt;
    DocumentBlockRecord r;
    if (block.content_origin == "visual_llm" && d.visual_manifest) {
      VisualFields visual = visual_fields(*d.visual_manifest, block);
      r.visual_unit_id = std::move(visual.unit_id);
      r.source_document_id = std::move(visual.source_document_id);
      r.evidence_refs_json = std::move(visual.evidence_refs_json);
    }
    r.block_id = d.document_id + "#" + std::to_string(i);
    r.document_id = d.document_id;
    r.source_id = d.source_id;
    r.source_name = source_name;
    r.root_path = root_path;
    r.absolute_path = d.absolute_path;
    r.relative_path = d.relative_path;
    r.file_extension = d.source_type;
    r.title = d.title;
    r.language = block.language ? block.language : d.language;
    r.content_origin = block.content_origin;
    r.ocr_confidence = block.ocr_confidence;
    r.jurisdiction = legal.jurisdiction;
    r.authority = legal.authority;
    r.authority_level = legal.authority_level;
    r.effective_date = legal.effective_date;
    r.expiry_date = legal.expiry_date;
    r.document_type = legal.document_type;
    r.is_superseded = legal.is_superseded;
    r.page = block.page;
    r.block_type = block.block_type;
    r.section_path_json = string_array_text(block.section_path);
    r.block_index = static_cast<int64_t>(i);
    r.line_start = block.line_start;
    r.line_end = block.line_end;
    r.text = block.text;
    r.normalized_text = std::move(normalized);
    r.semantic_vector_json = semantic_vector_text(d.title.value_or("") + "\n" + block.block_type + "\n" + block.text);
    r.updated_at = updated_at;
    return r;
  }
}

Result<std::vector<DocumentBlockRecord>> build_document_blocks(const CanonicalDocument& d,
                                                               const std::string& source_name,
                                                               const std::string& root_path,
                                                               const std::string& updated_at) {
  std::vector<DocumentBlockRecord> records;
  records.reserve(d.blocks.size());
  for (size_t i = 0; i < d.blocks.size(); ++i)
    if (auto record = build_document_block(d, i, source_name, root_path, updated_at))
      records.push_back(std::move(*record));
  return records;
}

}  // namespace zarvo
