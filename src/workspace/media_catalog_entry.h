// Reading one entry of a space's media catalog ("media/catalog.json") as a
// media asset record: camelCase or snake_case keys, what is missing filled
// from the asset's file on disk. Never fails.
#pragma once

#include <filesystem>
#include <optional>

#include "json/json_write.h"
#include "records/media_asset_records.h"

namespace zarvo {

// None (the entry is left out) for an entry that is no object or has no
// string "id". The asset file is the "absolutePath" when it names a regular
// file inside the workspace around `media_dir`, else "relativePath" in the
// media folder when that stays inside (`record_path_inside`); absolutePath,
// previewUrl and exists always follow that file, and a missing contentHash
// is the SHA-256 of the file when it is a readable regular file. A path
// naming a place outside the workspace is never looked at: no file, no
// digest, not there, the same whether or not anything stands there.
std::optional<MediaAssetRecord> read_media_catalog_entry(const std::filesystem::path& media_dir, const Json& entry);

}  // namespace zarvo
