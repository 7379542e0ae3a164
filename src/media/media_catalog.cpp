// The media catalog file, asset paths and the digest lookup.
#include "media/media_catalog.h"

#include <system_error>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "helpers/file_utils.h"
#include "helpers/text_basics.h"
#include "host_impl/file_digest_cache.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace fs = std::filesystem;

Result<std::vector<MediaAssetRecord>> snapshot_media_assets(const AppState& state) {
  return with_store(state, [](const AppStore& store) { return store_list<MediaAssetRecord>(store); });
}

Status add_media_asset(AppState& state, const std::vector<MediaAssetRecord>& assets) {
  auto added = change_store(state, [&](AppStore& store) {
    auto& list = store_list<MediaAssetRecord>(store);
    list.insert(list.end(), assets.begin(), assets.end());
    return true;
  });
  if (!added.ok()) return std::move(added).take_error();
  return {};
}

Status write_media_catalog(AppState& state) {
  ZARVO_TRY_ASSIGN(std::vector<MediaAssetRecord> assets, snapshot_media_assets(state));
  ZARVO_TRY_ASSIGN(fs::path media_dir, workspace_media_dir(state));
  Json list = Json::array();
  for (const MediaAssetRecord& asset : assets) list.push_back(record_to_value(asset));
  const fs::path file = media_dir / "catalog.json";
  std::error_code ec;
  if (fs::symlink_status(file, ec).type() != fs::file_type::not_found && !ec) {
    // A catalog this writer cannot read back is kept, never silently replaced.
    auto text = read_file_text(file);
    if (!text.ok() || !parse_json_value(text.value())) ZARVO_TRY_STATUS(move_aside_corrupt(file));
  }
  return save_json_file(file, Json{{"assets", std::move(list)}, {"version", 1}});
}

std::optional<std::string> relative_to_workspace(const fs::path& root, const fs::path& path) {
  auto part = path.begin();
  for (const fs::path& root_part : root) {
    if (root_part.empty()) continue;  // a trailing separator of the root
    if (part == path.end() || *part != root_part) return std::nullopt;
    ++part;
  }
  std::string rest;
  for (; part != path.end(); ++part) {
    if (!rest.empty()) rest += '/';
    rest += utf8_lossy(part->string());
  }
  return to_forward_slashes(rest);
}

namespace {

// The asset's file: absolutePath when set and present, else the media
// folder joined with relativePath when set (present or not).
std::optional<fs::path> stored_asset_file(const MediaAssetRecord& asset, const fs::path& media_dir,
                                          bool relative_must_exist) {
  std::error_code ec;
  if (asset.absolute_path) {
    fs::path absolute(*asset.absolute_path);
    (void)fs::status(absolute, ec);
    if (!ec) return absolute;
  }
  if (asset.relative_path) {
    fs::path joined = media_dir / fs::path(*asset.relative_path);
    if (!relative_must_exist) return joined;
    (void)fs::status(joined, ec);
    if (!ec) return joined;
  }
  return std::nullopt;
}

}  // namespace

Result<std::optional<MediaAssetRecord>> find_media_asset_by_stored_hash(const AppState& state, std::string_view digest,
                                                                        const fs::path& media_dir) {
  return with_store(state, [&](const AppStore& store) -> std::optional<MediaAssetRecord> {
    for (const MediaAssetRecord& asset : store_list<MediaAssetRecord>(store)) {
      if (!asset.exists || asset.content_hash != digest) continue;
      if (stored_asset_file(asset, media_dir, true)) return asset;
    }
    return std::nullopt;
  });
}

Result<std::optional<MediaAssetRecord>> resolve_media_asset(AppState& state, std::string_view digest) {
  std::string wanted = trim_text(digest);
  if (wanted.empty()) return std::optional<MediaAssetRecord>{};
  ZARVO_TRY_ASSIGN(fs::path media_dir, workspace_media_dir(state));
  ZARVO_TRY_ASSIGN(auto stored, find_media_asset_by_stored_hash(state, wanted, media_dir));
  if (stored) return stored;
  ZARVO_TRY_ASSIGN(std::vector<MediaAssetRecord> assets, snapshot_media_assets(state));
  for (MediaAssetRecord& asset : assets) {
    auto file = stored_asset_file(asset, media_dir, false);
    if (!file) continue;
    auto file_digest = regular_file_sha256(*file);
    if (file_digest.ok() && file_digest.value() == wanted) return std::optional<MediaAssetRecord>(std::move(asset));
  }
  return std::optional<MediaAssetRecord>{};
}

}  // namespace zarvo
