// The generated covers of the active space: the store's `coverAssets` list
// and its copy, the cover folder's "catalog.json" ({"assets", "version": 1}).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/media_asset_records.h"

namespace zarvo {

// Fills an empty list from the active space's cover catalog; a list that
// holds anything is kept (also when it was filled meanwhile).
Status ensure_cover_assets_loaded(AppState& state);
Result<std::vector<CoverAssetRecord>> clone_cover_assets(const AppState& state);
Result<std::optional<CoverAssetRecord>> find_cover_asset(const AppState& state, const std::string& id);
// {"success": true, "assets"}: newest `updatedAt` first (bytes compared, stable).
Result<Json> list_cover_assets(const AppState& state);
// Rewrites the catalog from the store's list.
Status write_cover_catalog(AppState& state);
// Appends the new covers and the work item that describes their request.
Status record_cover_generation(AppState& state, const std::vector<CoverAssetRecord>& records,
                               const std::optional<std::string>& template_name, bool endpoint_resolved,
                               const std::string& prompt);

}  // namespace zarvo
