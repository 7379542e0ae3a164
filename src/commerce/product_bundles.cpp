// Assembling product and brand bundles.
#include "commerce/product_bundles.h"

#include "commerce/asset_refs.h"
#include "commerce/brand_saves.h"
#include "commerce/commerce_database.h"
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

namespace {

constexpr std::string_view kCaptureDocumentColumns =
    "id, product_id, listing_id, summary_path, snapshot_path, snapshot_hash, created_at, updated_at";

}  // namespace

BrandWorkspaceProductListing product_listing_from_row(const CommerceStatement& row) {
  BrandWorkspaceProductListing l;
  l.id = row.text(0);
  l.product_id = row.text(1);
  l.platform = row.text(2);
  l.market = row.text(3);
  l.locale = row.text(4);
  std::optional<std::string>* texts[] = {&l.source_url,    &l.external_shop_id, &l.external_item_id, &l.title,
                                         &l.shop_name,     &l.mall_badge,       &l.rating_value,     &l.rating_count,
                                         &l.sold_count,    &l.favorite_count,   &l.current_price,    &l.original_price,
                                         &l.discount_text, &l.currency,         &l.stock_text,       &l.shipping_text,
                                         &l.guarantee_text, &l.promotion_text,  &l.review_capture_status};
  int column = 5;
  for (auto* text : texts) *text = row.optional_text(column++);
  l.review_pages_captured = row.integer(24);
  l.review_count_captured = row.integer(25);
  l.review_stop_reason = row.optional_text(26);
  l.created_at = row.text(27);
  l.updated_at = row.text(28);
  l.metadata = parse_json_text_or(row.text(29), Json::object());
  return l;
}

BrandWorkspaceProductReview product_review_from_row(const CommerceStatement& row) {
  BrandWorkspaceProductReview r;
  r.id = row.text(0);
  r.listing_id = row.text(1);
  r.product_id = row.text(2);
  std::optional<std::string>* texts[] = {&r.platform_review_id, &r.rating,         &r.author_name,
                                         &r.reviewed_at_text,   &r.variation_text, &r.comment_text,
                                         &r.seller_response,    &r.helpful_text};
  int column = 3;
  for (auto* text : texts) *text = row.optional_text(column++);
  r.created_at = row.text(11);
  r.metadata = parse_json_text_or(row.text(12), Json::object());
  r.updated_at = row.text(13);
  return r;
}

namespace {

BrandWorkspaceProductCaptureDocument capture_document_from_row(const CommerceStatement& row) {
  return BrandWorkspaceProductCaptureDocument{row.text(0),          row.text(1),          row.optional_text(2),
                                              row.optional_text(3), row.optional_text(4), row.optional_text(5),
                                              row.text(6),          row.text(7)};
}

template <class T, class Map>
Result<std::vector<T>> rows_of(CommerceStatement& query, Map map) {
  std::vector<T> rows;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, query.step());
    if (!row) break;
    rows.push_back(map(query));
  }
  return rows;
}

template <class T>
std::vector<std::string> ids_of(const std::vector<T>& records) {
  std::vector<std::string> ids;
  ids.reserve(records.size());
  for (const auto& record : records) ids.push_back(record.id);
  return ids;
}

Result<AssetRefsByOwner> grouped_refs(const CommerceDb& db, std::string_view owner_type,
                                      const std::vector<std::string>& ids) {
  ZARVO_TRY_ASSIGN(auto refs, list_asset_refs(db, owner_type, ids));
  return group_asset_refs(std::move(refs));
}

Result<BrandWorkspaceProductBundle> assemble_bundle(const CommerceDb& db, BrandWorkspaceProduct product) {
  BrandWorkspaceProductBundle bundle;
  const std::string id = product.id;
  bundle.context_path = product_context_uri(id);
  ZARVO_TRY_ASSIGN(bundle.skus, list_product_skus(db, id));
  ZARVO_TRY_ASSIGN(bundle.assets, list_asset_refs(db, "product", {id}));
  ZARVO_TRY_ASSIGN(bundle.sku_assets, grouped_refs(db, "sku", ids_of(bundle.skus)));
  ZARVO_TRY_ASSIGN(bundle.detail_pages, list_product_detail_pages(db, id));
  ZARVO_TRY_ASSIGN(bundle.detail_page_assets, grouped_refs(db, "product_detail_page", ids_of(bundle.detail_pages)));
  ZARVO_TRY_ASSIGN(bundle.asset_groups, list_product_asset_groups(db, id));
  ZARVO_TRY_ASSIGN(bundle.asset_group_assets, grouped_refs(db, "product_asset_group", ids_of(bundle.asset_groups)));
  ZARVO_TRY_ASSIGN(bundle.listings, list_product_listings(db, id));
  ZARVO_TRY_ASSIGN(bundle.listing_assets, grouped_refs(db, "product_listing", ids_of(bundle.listings)));
  ZARVO_TRY_ASSIGN(auto reviews, list_product_reviews(db, ids_of(bundle.listings)));
  ZARVO_TRY_ASSIGN(bundle.review_assets, grouped_refs(db, "product_review", ids_of(reviews)));
  for (auto& review : reviews) {
    std::string listing = review.listing_id;
    bundle.reviews[listing].push_back(std::move(review));
  }
  ZARVO_TRY_ASSIGN(bundle.capture_documents, list_capture_documents(db, id));
  bundle.product = std::move(product);
  return bundle;
}

}  // namespace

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

Result<std::vector<BrandWorkspaceProductListing>> list_product_listings(const CommerceDb& db,
                                                                       std::string_view product_id) {
  ZARVO_TRY_ASSIGN(auto query, CommerceStatement::prepare(db, "SELECT " + std::string(kListingColumns) +
                                                                  " FROM product_listings WHERE product_id = ?1 "
                                                                  "ORDER BY updated_at DESC, platform ASC, id ASC"));
  query.bind(1, product_id);
  return rows_of<BrandWorkspaceProductListing>(query, product_listing_from_row);
}

Result<std::vector<BrandWorkspaceProductReview>> list_product_reviews(const CommerceDb& db,
                                                                     const std::vector<std::string>& listing_ids) {
  std::vector<BrandWorkspaceProductReview> reviews;
  if (listing_ids.empty()) return reviews;
  ZARVO_TRY_ASSIGN(auto query, CommerceStatement::prepare(db, "SELECT " + std::string(kReviewColumns) +
                                                                  " FROM product_reviews WHERE listing_id IN (" +
                                                                  sql_placeholders(listing_ids.size()) +
                                                                  ") ORDER BY updated_at DESC, id ASC"));
  for (size_t i = 0; i < listing_ids.size(); ++i) query.bind(static_cast<int>(i + 1), std::string_view(listing_ids[i]));
  return rows_of<BrandWorkspaceProductReview>(query, product_review_from_row);
}

Result<std::vector<BrandWorkspaceProductCaptureDocument>> list_capture_documents(const CommerceDb& db,
                                                                                std::string_view product_id) {
  ZARVO_TRY_ASSIGN(auto query, CommerceStatement::prepare(db, "SELECT " + std::string(kCaptureDocumentColumns) +
                                                                  " FROM product_capture_documents WHERE product_id "
                                                                  "= ?1 ORDER BY updated_at DESC, id ASC"));
  query.bind(1, product_id);
  return rows_of<BrandWorkspaceProductCaptureDocument>(query, capture_document_from_row);
}

Result<BrandWorkspaceProductBundle> load_product_bundle(const CommerceDb& db, std::string_view product_id) {
  ZARVO_TRY_ASSIGN(auto snapshot, CommerceSavepoint::begin(db));
  ZARVO_TRY_ASSIGN(auto query, CommerceStatement::prepare(db, "SELECT " + std::string(kProductColumns) +
                                                                  " FROM product_records WHERE id = ?1"));
  query.bind(1, product_id);
  ZARVO_TRY_ASSIGN(bool row, query.step());
  if (!row) return Error{std::string(kNoRowsText)};
  ZARVO_TRY_ASSIGN(auto bundle, assemble_bundle(db, product_from_row(query)));
  ZARVO_TRY_STATUS(snapshot.commit());
  return bundle;
}

Result<BrandWorkspaceBrandBundle> list_brand_product_bundles(const CommerceDb& db, BrandWorkspaceBrand brand) {
  // One read transaction: every statement sees the same rows, and the file
  // is locked once rather than once per statement.
  ZARVO_TRY_ASSIGN(auto snapshot, CommerceSavepoint::begin(db));
  ZARVO_TRY_ASSIGN(auto query, CommerceStatement::prepare(db, "SELECT " + std::string(kProductColumns) +
                                                                  " FROM product_records WHERE brand_id = ?1 ORDER "
                                                                  "BY updated_at DESC, name ASC"));
  query.bind(1, std::string_view(brand.id));
  ZARVO_TRY_ASSIGN(auto products, rows_of<BrandWorkspaceProduct>(query, product_from_row));
  BrandWorkspaceBrandBundle bundle;
  ZARVO_TRY_ASSIGN(bundle.assets, list_asset_refs(db, "brand", {brand.id}));
  for (auto& product : products) {
    ZARVO_TRY_ASSIGN(auto product_bundle, assemble_bundle(db, std::move(product)));
    bundle.products.push_back(std::move(product_bundle));
  }
  ZARVO_TRY_STATUS(snapshot.commit());
  bundle.brand = std::move(brand);
  return bundle;
}

BrandBundleText brand_bundle_text(const BrandWorkspaceBrandBundle& bundle) {
  BrandBundleText text;
  write_value_text(text.products, bundle.products);
  // The bundle's members but its products, then the products' text in the
  // place of their empty list (the last member, as the value form sorts
  // them).
  const BrandWorkspaceBrandBundle members{bundle.brand, bundle.assets, {}};
  write_value_text(text.bundle, members);
  constexpr std::string_view kNoProducts = "\"products\":[]}";
  if (text.bundle.ends_with(kNoProducts)) {
    text.bundle.resize(text.bundle.size() - 3);
    text.bundle += text.products;
    text.bundle += '}';
  } else {
    text.bundle.clear();
    write_value_text(text.bundle, bundle);
  }
  return text;
}

Result<Json> brand_list_answer(const CommerceDb& db) {
  ZARVO_TRY_ASSIGN(auto brands, query_brand_record(db));
  // Each bundle is written from its records once; the first brand and its
  // products stand in the answer again as copies of those texts.
  std::vector<std::string> texts;
  std::string first_products;
  for (auto& brand : brands) {
    ZARVO_TRY_ASSIGN(auto bundle, list_brand_product_bundles(db, std::move(brand)));
    BrandBundleText text = brand_bundle_text(bundle);
    if (texts.empty()) first_products = std::move(text.products);
    texts.push_back(std::move(text.bundle));
  }
  std::vector<std::string_view> views(texts.begin(), texts.end());
  Json first = texts.empty() ? Json(nullptr) : prewritten_json_of_text(texts.front());
  Json products = texts.empty() ? Json::array() : prewritten_json_of_text(first_products);
  return Json{{"success", true}, {"brand", std::move(first)}, {"products", std::move(products)},
              {"brands", prewritten_json_array(views)}};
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
