// Reading one element of the subject library's catalog files and of the cover
// catalog. These files may come from any earlier build, so reading is
// lenient: an element without a text "id" is left out, a key of the wrong kind
// gives the default, the camelCase key decides before the snake_case one, and
// the fields derived from paths are computed afresh for the catalog's folder.
#pragma once

#include <filesystem>
#include <optional>

#include "json/json_write.h"
#include "records/media_asset_records.h"
#include "records/subject_records.h"

namespace zarvo {

// One subject of "catalog.json" (name "未命名主体", time stamps "0" when absent).
std::optional<SubjectRecord> parse_catalog_subject(const Json& entry, const std::filesystem::path& catalog_dir);
// One category of "categories.json" ("未命名分类", "0").
std::optional<SubjectCategory> parse_catalog_category(const Json& entry);
// One attribute: "key" must be a text; "value" defaults to the empty text.
std::optional<SubjectAttribute> parse_catalog_attribute(const Json& entry);
// One SKU: a trimmed, non-empty "name"; a blank id becomes "sku-<millis>".
std::optional<SubjectSku> parse_catalog_sku(const Json& entry);

// One cover of the cover catalog: `previewUrl` and `exists` follow the file
// the relative path names in the catalog's folder.
std::optional<CoverAssetRecord> cover_asset_from_catalog_entry(const Json& entry,
                                                               const std::filesystem::path& cover_dir);

}  // namespace zarvo
