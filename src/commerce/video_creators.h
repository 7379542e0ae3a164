// Product video creators: the presenters of product videos, one row each
// with their images (the character sheet among them), listed newest first,
// saved and deleted; and the rules of a creator's display name.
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

Result<std::vector<ProductVideoCreator>> list_video_creators(SqliteConnection& db);
Result<ProductVideoCreator> load_video_creator(SqliteConnection& db, std::string_view id);
Result<ProductVideoCreator> upsert_video_creator(SqliteConnection& db, AppState& state,
                                                 const ProductVideoCreatorMutationInput& input);
Status delete_video_creator(SqliteConnection& db, std::string_view id);
ProductVideoCreator video_creator_from_row(const SqliteStatement& row);

// A short romanised first name: not blank, at most 24 characters, no Han
// ideographs, and no "creator" or "达人" in it.
bool is_usable_creator_name(std::string_view text);
// The default first name for the market's country, else a region word of
// the appearance, else "Maya" / "Alex".
std::string creator_region_presets(const Json& market_snapshot, std::string_view gender, std::string_view appearance);

}  // namespace zarvo
