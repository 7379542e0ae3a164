// The primary brand "brand_primary": the explicit save of the brand form,
// the merging get-or-create every request begins with, and its reading.
#pragma once

#include <optional>
#include <vector>

#include "app_state/app_state.h"
#include "commerce/commerce_input_records.h"
#include "commerce/commerce_records.h"
#include "core/result.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

// Opens the database and makes sure the primary brand exists (made, in a
// `SqliteTransaction`, only when missing). Never called while the thread
// holds the file's write turn (its write on this second connection would
// be refused).
Result<SqliteConnection> open_brand_workspace(AppState& state);
Result<BrandWorkspaceBrand> upsert_brand(SqliteConnection& db, AppState& state, const BrandMutationInput& input);
// Blank or missing values keep what is stored; a missing brand is made
// with the name "未命名品牌".
Result<BrandWorkspaceBrand> upsert_primary_brand(SqliteConnection& db, AppState& state,
                                                 const std::optional<BrandMutationInput>& input);
Result<std::vector<BrandWorkspaceBrand>> query_brand_record(SqliteConnection& db);
Result<BrandWorkspaceBrand> load_brand_record(SqliteConnection& db, std::string_view id);
BrandWorkspaceBrand brand_from_row(const SqliteStatement& row);

}  // namespace zarvo
