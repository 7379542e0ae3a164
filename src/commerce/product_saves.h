// Products with their SKUs, detail pages and asset groups: the saves and the
// row mappers the bundles are read with.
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

// The product with its images and, when a SKU list is given, exactly that SKU
// set; answers the product's bundle.
Result<BrandWorkspaceProductBundle> upsert_product(SqliteConnection& db, AppState& state,
                                                   const ProductMutationInput& input);
Result<BrandWorkspaceSku> upsert_sku(SqliteConnection& db, AppState& state, std::string_view product_id,
                                     const SkuMutationInput& input);
Result<BrandWorkspaceProductBundle> upsert_product_detail_page(SqliteConnection& db, AppState& state,
                                                               const ProductDetailPageMutationInput& input);
Result<BrandWorkspaceProductBundle> upsert_product_asset_group(SqliteConnection& db, AppState& state,
                                                               const ProductAssetGroupMutationInput& input);

BrandWorkspaceProduct product_from_row(const SqliteStatement& row);
BrandWorkspaceSku sku_from_row(const SqliteStatement& row);
BrandWorkspaceProductDetailPage detail_page_from_row(const SqliteStatement& row);
BrandWorkspaceProductAssetGroup asset_group_from_row(const SqliteStatement& row);
// The same into a record kept from the row before.
void read_product_row(const SqliteStatement& row, BrandWorkspaceProduct& product);
void read_sku_row(const SqliteStatement& row, BrandWorkspaceSku& sku);
void read_detail_page_row(const SqliteStatement& row, BrandWorkspaceProductDetailPage& page);
void read_asset_group_row(const SqliteStatement& row, BrandWorkspaceProductAssetGroup& group);

// The columns the row mappers read, in their order.
inline constexpr std::string_view kProductColumns =
    "id, brand_id, name, description, metadata_json, created_at, updated_at";
inline constexpr std::string_view kSkuColumns =
    "id, product_id, name, variant_text, option_path_json, price, currency, stock_text, external_model_id, "
    "created_at, updated_at";
inline constexpr std::string_view kDetailPageColumns =
    "id, product_id, platform, market, locale, title, created_at, updated_at";
inline constexpr std::string_view kAssetGroupColumns =
    "id, product_id, content_type, platform, market, locale, title, metadata_json, created_at, updated_at";

// The product's SKUs, newest first.
Result<std::vector<BrandWorkspaceSku>> list_product_skus(SqliteConnection& db, std::string_view product_id);
Result<bool> product_exists(SqliteConnection& db, std::string_view product_id);

// The first usable text among the keys of an object: a trimmed string, or a
// list's trimmed strings joined by ", ".
std::string first_text_among_keys(const Json& value, const std::vector<std::string_view>& keys);

}  // namespace zarvo
