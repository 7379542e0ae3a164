// A package's cover ("cover.json" assetId) and images ("images.json" items'
// assetIds) resolved against the media library, under the store lock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_state/app_state.h"
#include "manuscripts/richpost_pages/richpost_image_asset.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/media_asset_records.h"

namespace zarvo {

using PackageCoverAndImages = std::pair<std::optional<PackageImageAsset>, std::vector<PackageImageAsset>>;

// The trimmed previewUrl, else the trimmed absolutePath as a file URL, else none.
std::optional<std::string> media_asset_preview_url(const MediaAssetRecord& record);
// The trimmed, non-blank assetIds of the items, in order, repeats kept.
std::vector<std::string> collect_image_asset_ids(const Json& items);
std::optional<PackageImageAsset> image_asset_from_media_record(const std::vector<MediaAssetRecord>& assets,
                                                               const std::string& id);
Result<PackageCoverAndImages> lookup_package_image_assets(const AppState& state,
                                                          const std::optional<std::string>& cover_id,
                                                          const std::vector<std::string>& image_ids);
// No state: no cover and no images, nothing read.
Result<PackageCoverAndImages> read_package_cover_and_images(const AppState* state, const std::filesystem::path& folder);

}  // namespace zarvo
