// The entry readers of the subject and cover catalogs: one catalog element,
// read with its catalog folder, gives a record or is left out. The subject
// library and the cover commands that own these files are not built yet, so
// every element is left out for now.
#pragma once

#include <filesystem>
#include <optional>

#include "json/json_write.h"
#include "media/media_asset_records.h"
#include "subjects/subject_records.h"

namespace zarvo {

std::optional<SubjectRecord> subject_from_catalog_entry(const Json& entry, const std::filesystem::path& catalog_dir);
std::optional<CoverAssetRecord> cover_asset_from_catalog_entry(const Json& entry,
                                                               const std::filesystem::path& cover_dir);

}  // namespace zarvo
