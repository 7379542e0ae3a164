// Saving a browser product capture.
#include "commerce/product_capture.h"

#include <set>

#include "commerce/asset_refs.h"
#include "commerce/brand_saves.h"
#include "commerce/capture_documents.h"
#include "commerce/commerce_database.h"
#include "commerce/product_bundles.h"
#include "commerce/product_saves.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

// SQLite binds at most 32766 values in one statement.
constexpr size_t kBindChunk = 30000;

std::optional<std::string> first_present(std::initializer_list<const std::optional<std::string>*> texts) {
  for (const auto* text : texts)
    if (auto trimmed = trimmed_nonempty(*text)) return trimmed;
  return std::nullopt;
}

std::optional<std::string> capture_url(const BrandWorkspaceCaptureSourceInput& source) {
  return first_present({&source.source_url, &source.source_link});
}

std::string review_key(const ProductReviewCaptureInput& review) {
  if (auto key = first_present({&review.platform_review_id, &review.comment_text, &review.author_name})) return *key;
  int64_t millis = now_millis();
  return "review-" + std::to_string(millis < 0 ? 0 : millis);
}

Result<std::string> save_review(SqliteConnection& db, AppState& state, const std::string& listing_id,
                                const std::string& product_id, const ProductReviewCaptureInput& review) {
  std::string id =
      trimmed_nonempty(review.id).value_or(stable_record_id("review", listing_id + ":" + review_key(review)));
  std::string now = now_millis_text();
  ZARVO_TRY_ASSIGN(std::string created_at, stored_created_at(db, "product_reviews", id, now));
  ZARVO_TRY_ASSIGN(auto upsert,
                   BorrowedStatement::borrow(
                       db,
                       "INSERT INTO product_reviews (id, listing_id, product_id, platform_review_id, rating, "
                       "author_name, reviewed_at_text, variation_text, comment_text, seller_response, helpful_text, "
                       "metadata_json, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                       "?12, ?13, ?14) ON CONFLICT(id) DO UPDATE SET listing_id = excluded.listing_id, product_id = "
                       "excluded.product_id, platform_review_id = excluded.platform_review_id, rating = "
                       "excluded.rating, author_name = excluded.author_name, reviewed_at_text = "
                       "excluded.reviewed_at_text, variation_text = excluded.variation_text, comment_text = "
                       "excluded.comment_text, seller_response = excluded.seller_response, helpful_text = "
                       "excluded.helpful_text, metadata_json = excluded.metadata_json, updated_at = "
                       "excluded.updated_at"));
  upsert->bind(1, id).bind(2, listing_id).bind(3, product_id);
  const std::optional<std::string>* texts[] = {&review.platform_review_id, &review.rating,         &review.author_name,
                                               &review.reviewed_at_text,   &review.variation_text, &review.comment_text,
                                               &review.seller_response,    &review.helpful_text};
  int index = 4;
  for (const auto* text : texts) upsert->bind(index++, trimmed_nonempty(*text));
  upsert->bind(12, review.metadata ? metadata_to_json_text(*review.metadata) : "{}").bind(13, created_at).bind(14, now);
  ZARVO_TRY_STATUS(upsert->run());
  if (review.media) ZARVO_TRY_STATUS(replace_asset_refs(db, state, "product_review", id, *review.media));
  return id;
}

// The listing's reviews that the capture did not send go, bound in chunks so
// a large capture stays within SQLite's limit.
Status delete_stale_reviews(SqliteConnection& db, const std::string& listing_id, const std::set<std::string>& kept) {
  std::vector<std::string> stale;
  {
    ZARVO_TRY_ASSIGN(auto query, BorrowedStatement::borrow(db, "SELECT id FROM product_reviews WHERE listing_id = ?1"));
    query->bind(1, listing_id);
    while (true) {
      ZARVO_TRY_ASSIGN(bool row, query->step());
      if (!row) break;
      if (std::string id = query->lenient_text(0); !kept.count(id)) stale.push_back(std::move(id));
    }
  }
  for (size_t start = 0; start < stale.size(); start += kBindChunk) {
    size_t count = std::min(kBindChunk, stale.size() - start);
    ZARVO_TRY_ASSIGN(auto remove, BorrowedStatement::borrow(db, "DELETE FROM product_reviews WHERE id IN (" +
                                                                    sql_placeholders(count) + ")"));
    for (size_t i = 0; i < count; ++i) remove->bind(static_cast<int>(i + 1), std::string_view(stale[start + i]));
    ZARVO_TRY_STATUS(remove->run());
  }
  return db.exec(
      "DELETE FROM asset_refs WHERE owner_type = 'product_review' AND owner_id NOT IN (SELECT id FROM "
      "product_reviews)");
}

}  // namespace

Result<BrandWorkspaceProductListing> upsert_captured_listing(SqliteConnection& db, AppState& state,
                                                             const std::string& product_id,
                                                             const BrandWorkspaceCaptureSourceInput& source,
                                                             const ProductListingCaptureInput& listing,
                                                             const ProductReviewCaptureStatusInput& review_capture) {
  std::string platform = first_present({&listing.platform, &source.platform, &source.source_domain}).value_or("web");
  std::string market = first_present({&listing.market, &source.market}).value_or("");
  std::string locale = first_present({&listing.locale, &source.locale}).value_or("");
  std::optional<std::string> source_url = first_present({&listing.source_url, &source.source_url, &source.source_link});
  std::string id = trimmed_nonempty(listing.id)
                       .value_or(stable_record_id("listing", source_url ? *source_url
                                                                        : product_id + ":" + platform + ":" + market +
                                                                              ":" + locale));
  std::string now = now_millis_text();
  ZARVO_TRY_ASSIGN(std::string created_at, stored_created_at(db, "product_listings", id, now));
  std::string sql = "INSERT INTO product_listings (" + std::string(kListingColumns) + ") VALUES (" + [] {
    std::string p;
    for (int i = 1; i <= 30; ++i) p += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return p;
  }() + ") ON CONFLICT(id) DO UPDATE SET ";
  {
    std::string columns(kListingColumns);
    bool first = true;
    size_t start = 0;
    while (start < columns.size()) {
      size_t end = columns.find(',', start);
      if (end == std::string::npos) end = columns.size();
      std::string column = trim_text(std::string_view(columns).substr(start, end - start));
      if (column != "id" && column != "created_at") {
        sql += (first ? "" : ", ") + column + " = excluded." + column;
        first = false;
      }
      start = end + 1;
    }
  }
  ZARVO_TRY_ASSIGN(auto upsert, BorrowedStatement::borrow(db, sql));
  upsert->bind(1, id).bind(2, product_id).bind(3, platform).bind(4, market).bind(5, locale).bind(6, source_url);
  const std::optional<std::string>* texts[] = {
      &listing.external_shop_id, &listing.external_item_id, nullptr,
      &listing.shop_name,        &listing.mall_badge,       &listing.rating_value,
      &listing.rating_count,     &listing.sold_count,       &listing.favorite_count,
      &listing.current_price,    &listing.original_price,   &listing.discount_text,
      &listing.currency,         &listing.stock_text,       &listing.shipping_text,
      &listing.guarantee_text,   &listing.promotion_text};
  int index = 7;
  for (const auto* text : texts) {
    if (text) upsert->bind(index++, trimmed_nonempty(*text));
    else upsert->bind(index++, first_present({&listing.title, &source.title}));
  }
  upsert->bind(24, trimmed_nonempty(review_capture.status));
  upsert->bind(25, review_capture.pages_captured.value_or(0)).bind(26, review_capture.count_captured.value_or(0));
  upsert->bind(27, trimmed_nonempty(review_capture.stop_reason)).bind(28, created_at).bind(29, now);
  upsert->bind(30, listing.metadata ? metadata_to_json_text(*listing.metadata) : "{}");
  ZARVO_TRY_STATUS(upsert->run());
  if (listing.images) ZARVO_TRY_STATUS(replace_asset_refs(db, state, "product_listing", id, *listing.images));
  ZARVO_TRY_ASSIGN(auto read, BorrowedStatement::borrow(db, "SELECT " + std::string(kListingColumns) +
                                                                " FROM product_listings WHERE id = ?1"));
  read->bind(1, id);
  ZARVO_TRY_ASSIGN(bool row, read->step());
  if (!row) return Error{std::string(kNoRowsText)};
  return product_listing_from_row(*read);
}

Result<BrandWorkspaceBrandBundle> save_product_capture(SqliteConnection& db, AppState& state,
                                                       ProductCaptureRequest request) {
  ZARVO_TRY_ASSIGN(auto savepoint, SqliteSavepoint::begin(db));
  BrandWorkspaceCaptureSourceInput source = request.source.value_or(BrandWorkspaceCaptureSourceInput{});
  std::optional<std::string> url = capture_url(source);
  std::optional<std::string> domain = trimmed_nonempty(source.source_domain);
  ZARVO_TRY_ASSIGN(BrandWorkspaceBrand brand, upsert_primary_brand(db, state, request.brand));
  std::string product_id =
      trimmed_nonempty(request.product.id)
          .value_or(stable_record_id("product", url ? *url : brand.id + ":" + trim_text(request.product.name)));
  ProductMutationInput product{product_id,
                               brand.id,
                               request.product.name,
                               request.product.description,
                               request.product.metadata,
                               request.product.images,
                               request.product.skus};
  ZARVO_TRY_ASSIGN(auto saved, upsert_product(db, state, product));
  if (request.detail_page) {
    const auto& page = *request.detail_page;
    ProductDetailPageMutationInput input;
    input.id = page.id;
    input.product_id = product_id;
    input.platform = first_present({&page.platform, &source.platform, &domain}).value_or("web");
    input.market = first_present({&page.market, &source.market});
    input.locale = first_present({&page.locale, &source.locale});
    input.title = first_present({&page.title, &source.title}).value_or(saved.product.name);
    input.images = page.images;
    ZARVO_TRY_STATUS(upsert_product_detail_page(db, state, input));
  }
  if (request.listing || request.reviews || request.document || request.snapshot) {
    ZARVO_TRY_ASSIGN(auto listing,
                     upsert_captured_listing(db, state, product_id, source,
                                             request.listing.value_or(ProductListingCaptureInput{}),
                                             request.review_capture.value_or(ProductReviewCaptureStatusInput{})));
    if (request.reviews) {
      std::set<std::string> kept;
      for (const auto& review : *request.reviews) {
        ZARVO_TRY_ASSIGN(std::string id, save_review(db, state, listing.id, product_id, review));
        kept.insert(std::move(id));
      }
      ZARVO_TRY_STATUS(delete_stale_reviews(db, listing.id, kept));
    }
    if (request.document || request.snapshot)
      ZARVO_TRY_STATUS(save_capture_document(db, state, product_id, listing.id, source,
                                             request.document.value_or(ProductDocumentCaptureInput{}),
                                             request.snapshot));
  }
  ZARVO_TRY_STATUS(savepoint.commit());
  return list_brand_product_bundles(db, std::move(brand));
}

Json capture_summary(const ProductCaptureRequest& request) {
  const auto& capture = request.review_capture;
  int64_t count = capture && capture->count_captured ? *capture->count_captured
                  : request.reviews                  ? static_cast<int64_t>(request.reviews->size())
                                                     : 0;
  return Json{{"reviewCaptureStatus", capture ? capture->status.value_or("") : ""},
              {"reviewPages", capture ? capture->pages_captured.value_or(0) : 0},
              {"reviewCount", count},
              {"reviewStopReason", capture ? capture->stop_reason.value_or("") : ""},
              {"hasSnapshot", request.snapshot.has_value()}};
}

}  // namespace zarvo
