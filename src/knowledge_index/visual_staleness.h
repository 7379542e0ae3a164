// Whether a stored document's visual results are current for the visual
// index settings, and the two queries that find documents whose visual
// results have not yet become block rows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "document_parse/canonical_document_record.h"
#include "document_parse/visual_index_settings_record.h"

namespace zarvo {

// None when the document's visual results are current or it has nothing
// visual to do; else the unit ids of its stale pages (maybe none, as for an
// image not indexed yet). Without settings only the processing mode counts;
// with settings that name no endpoint or model no page is judged. A page
// left metadata-only because its image is below the size threshold is
// current while the configuration signature is unchanged.
std::optional<std::vector<std::string>> stale_visual_units(const CanonicalDocument& document,
                                                           const std::optional<VisualIndexSettings>& settings);
bool has_stale_visual_units(const CanonicalDocument& document, const std::optional<VisualIndexSettings>& settings);

// Whether some canonical document with a visual manifest has no block rows.
Result<bool> has_unprojected_visual_manifests(AppState& state);

// The canonical documents the query above looks at (their JSON mentions a
// visual manifest, in any letter case), each with its path, whether its
// JSON holds the key "visualManifest" exactly (as `carries_visual_manifest`
// tests a row) and whether it has block rows; in no particular order. One
// read of the documents, which leaves the JSON texts in the catalog.
struct VisualManifestDocument {
  std::string absolute_path;
  std::string relative_path;
  bool carries_manifest = false;
  bool has_blocks = false;
};
Result<std::vector<VisualManifestDocument>> list_visual_manifest_documents(AppState& state);
// The ids of such documents, in id order.
Result<std::vector<std::string>> documents_missing_visual_blocks(AppState& state);

}  // namespace zarvo
