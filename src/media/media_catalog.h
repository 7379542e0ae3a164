// The media library's store list and its copy in the workspace: the catalog
// file "catalog.json" of the active space's "media" folder, paths of assets
// relative to a root, and finding an asset by the digest of its file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "records/media_asset_records.h"

namespace zarvo {

// A copy of the store's media assets, in store order.
Result<std::vector<MediaAssetRecord>> snapshot_media_assets(const AppState& state);

// Appends copies of the records to the store's media assets, in the given
// order (no duplicate test, no event), then prunes and schedules a save.
Status add_media_asset(AppState& state, const std::vector<MediaAssetRecord>& assets);

// Writes the store's media assets as the active space's catalog,
// {"assets": [...], "version": 1}, every record with all its keys. The file
// is replaced whole through a temporary file; one that exists but cannot be
// read is moved aside ("catalog.json.corrupt-<millis>") first.
Status write_media_catalog(AppState& state);

// The path below the root as "/"-joined text (empty and "." pieces dropped,
// "" for the root itself); none when the path does not begin with all the
// root's components (components are compared, not text prefixes).
std::optional<std::string> relative_to_workspace(const std::filesystem::path& root, const std::filesystem::path& path);

// Under the store lock: the first asset whose stored contentHash is exactly
// the digest, whose `exists` is true and whose file is present (absolutePath,
// else the media folder joined with relativePath).
Result<std::optional<MediaAssetRecord>> find_media_asset_by_stored_hash(const AppState& state, std::string_view digest,
                                                                        const std::filesystem::path& media_dir);

// The asset whose file has this SHA-256 (hex): first by stored digest, then by
// hashing the assets' regular files outside the store lock (digests of
// unchanged files are remembered between calls; a large library is walked by
// a few threads, the earliest match in store order winning). None for a blank
// digest.
Result<std::optional<MediaAssetRecord>> resolve_media_asset(AppState& state, std::string_view digest);

}  // namespace zarvo
