// Product and brand bundles: a product with everything stored about it, and
// the brand with all its products, each read on request with one statement
// per table (`commerce/product_bundle_rows.h`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commerce/commerce_records.h"
#include "core/result.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

Result<BrandWorkspaceProductBundle> load_product_bundle(SqliteConnection& db, std::string_view product_id);
Result<BrandWorkspaceBrandBundle> list_brand_product_bundles(SqliteConnection& db, BrandWorkspaceBrand brand);

// A brand bundle's compact text (as its value form writes), held as a
// pre-written value's bytes, and where its products' array's text stands in
// it.
struct BrandBundleText {
  std::vector<std::uint8_t> bundle;
  size_t products_at = 0;
  size_t products_size = 0;
  std::string_view text() const { return {reinterpret_cast<const char*>(bundle.data()), bundle.size()}; }
  std::string_view products() const { return text().substr(products_at, products_size); }
};
// Written from the records.
BrandBundleText brand_bundle_text(const BrandWorkspaceBrandBundle& bundle);
// Where else a bundle's text goes as it is written: each of `bundles` gets
// the whole bundle's text appended, each of `products` its products' array.
struct BundleTextCopies {
  std::vector<std::vector<std::uint8_t>*> bundles, products;
};
// Written straight from the brand's rows, byte for byte the same.
Result<BrandBundleText> read_brand_bundle_text(SqliteConnection& db, BrandWorkspaceBrand brand,
                                               const BundleTextCopies& copies = {});

// {"success", "brand": the primary brand's bundle or null, "products",
// "brands"}: the answer of the brand list, by channel and by route.
Result<Json> brand_list_answer(SqliteConnection& db);

// The row mappers of listings and reviews, over their columns in this order.
extern const std::string_view kListingColumns;
extern const std::string_view kReviewColumns;
BrandWorkspaceProductListing product_listing_from_row(const SqliteStatement& row);
BrandWorkspaceProductReview product_review_from_row(const SqliteStatement& row);
// The same into a record kept from the row before.
void read_product_listing_row(const SqliteStatement& row, BrandWorkspaceProductListing& listing);
void read_product_review_row(const SqliteStatement& row, BrandWorkspaceProductReview& review);

// The product's context folder name and its virtual path.
std::string product_slug(std::string_view product_id);
std::string product_context_uri(std::string_view product_id);

// The draft's "brand"."name", trimmed; none when missing or blank.
std::optional<std::string> json_brand_name(const Json& value);

}  // namespace zarvo
