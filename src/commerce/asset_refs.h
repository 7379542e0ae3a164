// The images of commerce records: one asset_refs row per image, naming its
// owner by type and id. A save hands its image list over and the owner's
// references are replaced as a whole; fetched and inline images are written
// into the owner's folder under assets/commerce/media.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "commerce/commerce_input_records.h"
#include "commerce/commerce_records.h"
#include "core/result.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

// The owner's references become exactly the given list. Runs as one
// savepoint: a failing image leaves the owner's earlier references (files
// already written stay).
Status replace_asset_refs(SqliteConnection& db, AppState& state, std::string_view owner_type, std::string_view owner_id,
                          const std::vector<AssetMutationInput>& images);
// The references of many owners of one kind in one query, newest first, then
// by id.
Result<std::vector<BrandWorkspaceAssetRef>> list_asset_refs(SqliteConnection& db, std::string_view owner_type,
                                                            const std::vector<std::string>& owner_ids);
Result<bool> asset_ref_exists(SqliteConnection& db, std::string_view id);
BrandWorkspaceAssetRef asset_ref_from_row(const SqliteStatement& row);
// The same into a record kept from the row before.
void read_asset_ref_row(const SqliteStatement& row, BrandWorkspaceAssetRef& ref);
// The rows grouped under their owner ids, in query order within each.
AssetRefsByOwner group_asset_refs(std::vector<BrandWorkspaceAssetRef> refs);

// The file extension a data URL's image is written with.
std::string data_url_extension(std::string_view header, const std::optional<std::string>& name);
// One folder level for an owner id: plain ids as they are, others made safe.
std::string owner_folder_name(std::string_view owner_id);

}  // namespace zarvo
