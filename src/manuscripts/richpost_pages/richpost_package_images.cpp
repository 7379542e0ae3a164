#include "manuscripts/richpost_pages/richpost_package_images.h"

#include "app_state/store_access.h"
#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "manuscripts/richpost_held_folders.h"

namespace zarvo {

namespace {

std::optional<std::string> blank_free_asset_id(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find("assetId");
  if (it == object.end() || !it->is_string()) return std::nullopt;
  std::string id = trim_text(it->get<std::string>());
  if (id.empty()) return std::nullopt;
  return id;
}

std::optional<PackageImageAsset> asset_of(const std::vector<MediaAssetRecord>& assets, const std::string& id,
                                          const char* kind) {
  for (const MediaAssetRecord& record : assets) {
    if (record.id != id) continue;
    std::optional<std::string> url = media_asset_preview_url(record);
    if (!url) return std::nullopt;
    std::string label = record.title ? trim_text(*record.title) : std::string();
    if (label.empty()) label = record.id;
    return PackageImageAsset{record.id, label, *url, kind};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> media_asset_preview_url(const MediaAssetRecord& record) {
  if (record.preview_url) {
    std::string url = trim_text(*record.preview_url);
    if (!url.empty()) return url;
  }
  if (record.absolute_path) {
    std::string path = trim_text(*record.absolute_path);
    if (!path.empty()) return path_to_file_url(path);
  }
  return std::nullopt;
}

std::vector<std::string> collect_image_asset_ids(const Json& items) {
  std::vector<std::string> out;
  if (!items.is_array()) return out;
  for (const Json& item : items) {
    if (auto id = blank_free_asset_id(item)) out.push_back(std::move(*id));
  }
  return out;
}

std::optional<PackageImageAsset> image_asset_from_media_record(const std::vector<MediaAssetRecord>& assets,
                                                               const std::string& id) {
  return asset_of(assets, id, "image");
}

Result<PackageCoverAndImages> lookup_package_image_assets(const AppState& state,
                                                          const std::optional<std::string>& cover_id,
                                                          const std::vector<std::string>& image_ids) {
  return with_store(state, [&](const AppStore& store) {
    const auto& assets = store_list<MediaAssetRecord>(store);
    PackageCoverAndImages out;
    if (cover_id) out.first = asset_of(assets, *cover_id, "cover");
    for (const std::string& id : image_ids) {
      if (auto image = image_asset_from_media_record(assets, id)) out.second.push_back(std::move(*image));
    }
    return out;
  });
}

Result<PackageCoverAndImages> read_package_cover_and_images(const AppState* state,
                                                            const std::filesystem::path& folder) {
  if (!state) return PackageCoverAndImages{};
  // Read beneath the package folder held: a link at either file reads as missing.
  ZARVO_TRY_ASSIGN(HeldFolder package, held_package_folder(folder));
  std::optional<std::string> cover_id =
      blank_free_asset_id(read_json_beneath(package, "cover.json").value_or(Json::object()));
  Json images = read_json_beneath(package, "images.json").value_or(Json{{"items", Json::array()}});
  std::vector<std::string> image_ids =
      collect_image_asset_ids(images.is_object() && images.contains("items") ? images["items"] : Json());
  return lookup_package_image_assets(*state, cover_id, image_ids);
}

}  // namespace zarvo
