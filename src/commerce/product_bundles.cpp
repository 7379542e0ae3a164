// Product and brand bundles, their texts and the brand list.
#include "commerce/product_bundles.h"

#include "commerce/asset_refs.h"
#include "commerce/brand_saves.h"
#include "commerce/commerce_database.h"
#include "commerce/product_bundle_rows.h"
#include "commerce/product_saves.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "json/json_prewritten.h"
#include "records/record_value_text.h"

namespace zarvo {

const std::string_view kListingColumns =
    "id, product_id, platform, market, locale, source_url, external_shop_id, external_item_id, title, shop_name, "
    "mall_badge, rating_value, rating_count, sold_count, favorite_count, current_price, original_price, "
    "discount_text, currency, stock_text, shipping_text, guarantee_text, promotion_text, review_capture_status, "
    "review_pages_captured, review_count_captured, review_stop_reason, created_at, updated_at, metadata_json";
const std::string_view kReviewColumns =
    "id, listing_id, product_id, platform_review_id, rating, author_name, reviewed_at_text, variation_text, "
    "comment_text, seller_response, helpful_text, created_at, metadata_json, updated_at";

void read_product_listing_row(const SqliteStatement& row, BrandWorkspaceProductListing& l) {
  row.lenient_text_into(0, l.id);
  row.lenient_text_into(1, l.product_id);
  row.lenient_text_into(2, l.platform);
  row.lenient_text_into(3, l.market);
  row.lenient_text_into(4, l.locale);
  std::optional<std::string>* texts[] = {
      &l.source_url,     &l.external_shop_id, &l.external_item_id,     &l.title,
      &l.shop_name,      &l.mall_badge,       &l.rating_value,         &l.rating_count,
      &l.sold_count,     &l.favorite_count,   &l.current_price,        &l.original_price,
      &l.discount_text,  &l.currency,         &l.stock_text,           &l.shipping_text,
      &l.guarantee_text, &l.promotion_text,   &l.review_capture_status};
  int column = 5;
  for (auto* text : texts) row.lenient_optional_text_into(column++, *text);
  l.review_pages_captured = row.lenient_integer(24);
  l.review_count_captured = row.lenient_integer(25);
  row.lenient_optional_text_into(26, l.review_stop_reason);
  row.lenient_text_into(27, l.created_at);
  row.lenient_text_into(28, l.updated_at);
  read_json_object_text(row.lenient_text_view(29).value_or(std::string_view()), l.metadata);
}

BrandWorkspaceProductListing product_listing_from_row(const SqliteStatement& row) {
  BrandWorkspaceProductListing listing;
  read_product_listing_row(row, listing);
  return listing;
}

void read_product_review_row(const SqliteStatement& row, BrandWorkspaceProductReview& r) {
  row.lenient_text_into(0, r.id);
  row.lenient_text_into(1, r.listing_id);
  row.lenient_text_into(2, r.product_id);
  std::optional<std::string>* texts[] = {&r.platform_review_id, &r.rating,         &r.author_name,
                                         &r.reviewed_at_text,   &r.variation_text, &r.comment_text,
                                         &r.seller_response,    &r.helpful_text};
  int column = 3;
  for (auto* text : texts) row.lenient_optional_text_into(column++, *text);
  row.lenient_text_into(11, r.created_at);
  read_json_object_text(row.lenient_text_view(12).value_or(std::string_view()), r.metadata);
  row.lenient_text_into(13, r.updated_at);
}

BrandWorkspaceProductReview product_review_from_row(const SqliteStatement& row) {
  BrandWorkspaceProductReview review;
  read_product_review_row(row, review);
  return review;
}

std::string product_slug(std::string_view product_id) {
  std::string clean = sanitize_file_name(product_id);
  std::string_view view = clean;
  while (view.starts_with('-')) view.remove_prefix(1);
  while (view.ends_with('-')) view.remove_suffix(1);
  std::string slug = trim_text(text_char_prefix(trim_view(view), 96));
  return slug.empty() ? "product" : slug;
}

std::string product_context_uri(std::string_view product_id) {
  return "workspace://assets/commerce/products/" + product_slug(product_id);
}

Result<BrandWorkspaceProductBundle> load_product_bundle(SqliteConnection& db, std::string_view product_id) {
  ZARVO_TRY_ASSIGN(auto snapshot, SqliteSavepoint::begin(db));
  ZARVO_TRY_ASSIGN(auto bundles, read_product_bundles(db, {BundleProducts::Of::product, product_id}));
  ZARVO_TRY_STATUS(snapshot.commit());
  if (bundles.empty()) return Error{std::string(kNoRowsText)};
  return std::move(bundles.front());
}

Result<BrandWorkspaceBrandBundle> list_brand_product_bundles(SqliteConnection& db, BrandWorkspaceBrand brand) {
  // One read transaction: every statement sees the same rows, and the file
  // is locked once rather than once per statement.
  ZARVO_TRY_ASSIGN(auto snapshot, SqliteSavepoint::begin(db));
  BrandWorkspaceBrandBundle bundle;
  ZARVO_TRY_ASSIGN(bundle.assets, list_asset_refs(db, "brand", {brand.id}));
  ZARVO_TRY_ASSIGN(bundle.products, read_product_bundles(db, {BundleProducts::Of::brand, brand.id}));
  ZARVO_TRY_STATUS(snapshot.commit());
  bundle.brand = std::move(brand);
  return bundle;
}

namespace {

// The bundle's members but its products, written from the records, up to
// where the products' text stands (their list is the last member, as the
// value form sorts them); the text's closing brace follows the products.
BrandBundleText bundle_text_before_products(const BrandWorkspaceBrand& brand,
                                            const std::vector<BrandWorkspaceAssetRef>& assets) {
  static_assert(std::string_view("assets") < "products" && std::string_view("brand") < "products");
  std::string members;
  write_value_text(members, BrandWorkspaceBrandBundle{brand, assets, {}});
  constexpr std::string_view kNoProducts = "[]}";
  members.resize(members.size() - kNoProducts.size());
  BrandBundleText text;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(members.data());
  text.bundle.assign(bytes, bytes + members.size());
  text.products_at = text.bundle.size();
  return text;
}

void close_bundle_text(BrandBundleText& text) {
  text.products_size = text.bundle.size() - text.products_at;
  text.bundle.push_back('}');
}

}  // namespace

BrandBundleText brand_bundle_text(const BrandWorkspaceBrandBundle& bundle) {
  BrandBundleText text = bundle_text_before_products(bundle.brand, bundle.assets);
  std::string products;
  write_value_text(products, bundle.products);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(products.data());
  text.bundle.insert(text.bundle.end(), bytes, bytes + products.size());
  close_bundle_text(text);
  return text;
}

namespace {

void append_text(std::vector<std::uint8_t>& out, std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  out.insert(out.end(), bytes, bytes + text.size());
}

}  // namespace

Result<BrandBundleText> read_brand_bundle_text(SqliteConnection& db, BrandWorkspaceBrand brand,
                                               const BundleTextCopies& copies) {
  ZARVO_TRY_ASSIGN(auto snapshot, SqliteSavepoint::begin(db));
  ZARVO_TRY_ASSIGN(auto assets, list_asset_refs(db, "brand", {brand.id}));
  BrandBundleText text = bundle_text_before_products(brand, assets);
  const std::string_view before_products = text.text();
  for (std::vector<std::uint8_t>* copy : copies.bundles) append_text(*copy, before_products);
  std::vector<std::vector<std::uint8_t>*> products_copies = copies.bundles;
  products_copies.insert(products_copies.end(), copies.products.begin(), copies.products.end());
  ZARVO_TRY_ASSIGN(bool written, append_product_bundles_text(db, {BundleProducts::Of::brand, brand.id}, text.bundle,
                                                             products_copies));
  if (!written) {
    BrandWorkspaceBrandBundle bundle{std::move(brand), std::move(assets), {}};
    ZARVO_TRY_ASSIGN(bundle.products, read_product_bundles(db, {BundleProducts::Of::brand, bundle.brand.id}));
    ZARVO_TRY_STATUS(snapshot.commit());
    text = brand_bundle_text(bundle);
    for (std::vector<std::uint8_t>* copy : products_copies) append_text(*copy, text.products());
  } else {
    ZARVO_TRY_STATUS(snapshot.commit());
    close_bundle_text(text);
  }
  for (std::vector<std::uint8_t>* copy : copies.bundles) copy->push_back('}');
  return text;
}

Result<Json> brand_list_answer(SqliteConnection& db) {
  ZARVO_TRY_ASSIGN(auto brands, query_brand_record(db));
  if (brands.empty())
    return Json{{"success", true}, {"brand", nullptr}, {"products", Json::array()}, {"brands", Json::array()}};
  // Each bundle is written from its rows once; the first brand's bundle
  // stands in the answer as those bytes, and its products and the list of
  // bundles are filled with the same bytes as they are written.
  Json::binary_t::container_type listed{'['}, products;
  ZARVO_TRY_ASSIGN(auto first, read_brand_bundle_text(db, std::move(brands.front()), {{&listed}, {&products}}));
  for (size_t i = 1; i < brands.size(); ++i) {
    listed.push_back(',');
    ZARVO_TRY_STATUS(read_brand_bundle_text(db, std::move(brands[i]), {{&listed}, {}}));
  }
  listed.push_back(']');
  return Json{{"success", true},
              {"brand", prewritten_json_of_bytes(std::move(first.bundle))},
              {"products", prewritten_json_of_bytes(std::move(products))},
              {"brands", prewritten_json_of_bytes(std::move(listed))}};
}

std::optional<std::string> json_brand_name(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto brand = value.find("brand");
  if (brand == value.end() || !brand->is_object()) return std::nullopt;
  auto name = brand->find("name");
  if (name == brand->end() || !name->is_string()) return std::nullopt;
  std::string text = trim_text(name->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace zarvo
