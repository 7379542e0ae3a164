// Stand-ins for the subject and cover catalog entry readers: every element is
// left out until their owners are built.
#include "subjects/catalog_entries.h"

namespace zarvo {

std::optional<SubjectRecord> subject_from_catalog_entry(const Json&, const std::filesystem::path&) {
  return std::nullopt;
}

std::optional<CoverAssetRecord> cover_asset_from_catalog_entry(const Json&, const std::filesystem::path&) {
  return std::nullopt;
}

}  // namespace zarvo
