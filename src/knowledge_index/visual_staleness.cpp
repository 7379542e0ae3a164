// The currency test of stored visual results and the unprojected-manifest
// queries.
#include "knowledge_index/visual_staleness.h"

#include "document_parse/visual_llm.h"
#include "helpers/text_basics.h"
#include "knowledge_index/schema.h"

namespace zarvo {
namespace {

constexpr const char* kManifestSchema = "zarvo.visual_manifest.v1";

bool is_image_kind(const std::string& kind) {
  for (const char* image : {"png", "jpg", "tif", "bmp", "jpeg", "tiff", "heic", "webp"})
    if (kind == image) return true;
  return false;
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool text_equals(const Json* object, const char* key, const std::string& expected) {
  const Json* value = object ? member(*object, key) : nullptr;
  return value && value->is_string() && value->get_ref<const std::string&>() == expected;
}

bool usable(const VisualIndexSettings& s) {
  return s.enabled && s.endpoint && !trim_view(*s.endpoint).empty() && s.model && !trim_view(*s.model).empty();
}

// Left metadata-only for the size threshold under these very settings.
bool below_size_threshold_as_configured(const Json* analysis, const std::string& signature) {
  if (!text_equals(analysis, "processingMode", "metadata_only")) return false;
  if (!text_equals(analysis, "configSignature", signature)) return false;
  const Json* warnings = member(*analysis, "warnings");
  if (!warnings || !warnings->is_array()) return false;
  for (const Json& warning : *warnings)
    if (warning.is_string() && warning.get_ref<const std::string&>() == kVisualSizeThresholdWarning) return true;
  return false;
}

// True, false, or none when the page is not judged.
std::optional<bool> page_is_current(const Json& page, const std::optional<VisualIndexSettings>& settings,
                                    const std::optional<std::string>& model, const std::string& signature) {
  const Json* analysis = member(page, "analysis");
  if (!settings) return text_equals(analysis, "processingMode", "visual_llm");
  if (!usable(*settings)) return std::nullopt;
  if (!analysis || !analysis->is_object()) return false;
  if (!text_equals(&page, "schemaVersion", kManifestSchema)) return false;
  if (below_size_threshold_as_configured(analysis, signature)) return true;
  return text_equals(analysis, "processingMode", "visual_llm") && model && text_equals(analysis, "model", *model) &&
         text_equals(analysis, "promptVersion", settings->prompt_version) &&
         text_equals(analysis, "configSignature", signature);
}

// Canonical documents whose JSON mentions a visual manifest (in any letter
// case), whether such a document has block rows, and those of them that
// have none at all.
#define ZARVO_MANIFEST_DOCUMENTS \
  " FROM knowledge_canonical_documents c" \
  " WHERE c.canonical_json LIKE '%\"visualManifest\"%'"
#define ZARVO_DOCUMENT_HAS_BLOCKS \
  " EXISTS (SELECT 1 FROM knowledge_document_blocks b WHERE b.document_id = c.document_id)"
#define ZARVO_UNPROJECTED_DOCUMENTS ZARVO_MANIFEST_DOCUMENTS " AND NOT" ZARVO_DOCUMENT_HAS_BLOCKS

constexpr const char* kHasUnprojected = "SELECT EXISTS ( SELECT 1" ZARVO_UNPROJECTED_DOCUMENTS " LIMIT 1)";
constexpr const char* kManifestDocuments =
    "SELECT c.absolute_path, c.relative_path, instr(c.canonical_json, '\"visualManifest\"') > 0," ZARVO_DOCUMENT_HAS_BLOCKS
        ZARVO_MANIFEST_DOCUMENTS;
constexpr const char* kMissingVisualBlocks =
    "SELECT c.document_id" ZARVO_UNPROJECTED_DOCUMENTS " ORDER BY c.document_id ASC";

#undef ZARVO_UNPROJECTED_DOCUMENTS
#undef ZARVO_DOCUMENT_HAS_BLOCKS
#undef ZARVO_MANIFEST_DOCUMENTS

}  // namespace

std::optional<std::vector<std::string>> stale_visual_units(const CanonicalDocument& d,
                                                           const std::optional<VisualIndexSettings>& settings) {
  const std::string kind = text_ascii_lower(trim_view(d.source_type));
  if (!d.visual_manifest) {
    if (is_image_kind(kind) || d.content_origin == "visual_llm") return std::vector<std::string>{};
    return std::nullopt;
  }
  const Json& manifest = *d.visual_manifest;
  std::vector<const Json*> pages;
  const Json* listed = member(manifest, "pages");
  if (listed && listed->is_array()) {
    if (listed->empty()) return std::vector<std::string>{};
    for (const Json& page : *listed) pages.push_back(&page);
  } else {
    pages.push_back(&manifest);
  }
  std::optional<std::string> model;
  std::string signature;
  if (settings && usable(*settings)) {
    model = visual_config_model(*settings);
    signature = visual_index_config_signature(*settings);
  }
  bool stale = false;
  std::vector<std::string> units;
  for (const Json* page : pages) {
    std::optional<bool> current = page_is_current(*page, settings, model, signature);
    if (!current || *current) continue;
    stale = true;
    const Json* source = member(*page, "source");
    const Json* unit = source ? member(*source, "unitId") : nullptr;
    if (unit && unit->is_string()) units.push_back(unit->get<std::string>());
  }
  if (!stale) return std::nullopt;
  return units;
}

bool has_stale_visual_units(const CanonicalDocument& document, const std::optional<VisualIndexSettings>& settings) {
  return stale_visual_units(document, settings).has_value();
}

Result<bool> has_unprojected_visual_manifests(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(int64_t found, query_count(db, kHasUnprojected));
  return found != 0;
}

Result<std::vector<VisualManifestDocument>> list_visual_manifest_documents(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached(kManifestDocuments));
  std::vector<VisualManifestDocument> documents;
  Status read = [&]() -> Status {
    while (true) {
      ZARVO_TRY_ASSIGN(bool row, stmt->step());
      if (!row) return {};
      VisualManifestDocument document;
      ZARVO_TRY_ASSIGN(document.absolute_path, stmt->text(0));
      ZARVO_TRY_ASSIGN(document.relative_path, stmt->text(1));
      ZARVO_TRY_ASSIGN(int64_t carries, stmt->integer(2));
      ZARVO_TRY_ASSIGN(int64_t blocks, stmt->integer(3));
      document.carries_manifest = carries != 0;
      document.has_blocks = blocks != 0;
      documents.push_back(std::move(document));
    }
  }();
  stmt->reset();
  ZARVO_TRY_STATUS(std::move(read));
  return documents;
}

Result<std::vector<std::string>> documents_missing_visual_blocks(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached(kMissingVisualBlocks));
  std::vector<std::string> ids;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, stmt->step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(std::string id, stmt->text(0));
    ids.push_back(std::move(id));
  }
  return ids;
}

}  // namespace zarvo
