// The browser capture plug-in's product capture: the request record and the
// records nested in it (source, product, detail page, listing, reviews,
// review-capture state, description document), read from the daemon route's
// body. Reading checks shape and JSON types only; the save trims and fills.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commerce/commerce_input_records.h"
#include "core/result.h"
#include "records/record.h"

namespace zarvo {

struct BrandWorkspaceCaptureSourceInput {
  std::optional<std::string> source_url;
  std::optional<std::string> source_link;
  std::optional<std::string> source_domain;
  std::optional<std::string> platform;
  std::optional<std::string> market;
  std::optional<std::string> locale;
  std::optional<std::string> title;

  static constexpr std::string_view record_name = "BrandWorkspaceCaptureSourceInput";
  static constexpr bool record_defaults = true;
  template <class Self = BrandWorkspaceCaptureSourceInput>
  static constexpr auto record_fields() {
    return std::tuple{field("sourceUrl", &Self::source_url),
                      field("sourceLink", &Self::source_link),
                      field("sourceDomain", &Self::source_domain),
                      field("platform", &Self::platform),
                      field("market", &Self::market),
                      field("locale", &Self::locale),
                      field("title", &Self::title)};
  }
};

struct ProductCaptureInput {
  std::optional<std::string> id;
  std::string name;
  std::optional<std::string> description;
  std::optional<Json> metadata;
  std::optional<std::vector<AssetMutationInput>> images;
  std::optional<std::vector<SkuMutationInput>> skus;

  static constexpr std::string_view record_name = "ProductCaptureInput";
  template <class Self = ProductCaptureInput>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id),
                      field("name", &Self::name),
                      field("description", &Self::description),
                      field("metadata", &Self::metadata),
                      field("images", &Self::images),
                      field("skus", &Self::skus)};
  }
};

struct ProductDetailPageCaptureInput {
  std::optional<std::string> id;
  std::optional<std::string> platform;
  std::optional<std::string> market;
  std::optional<std::string> locale;
  std::optional<std::string> title;
  std::optional<std::vector<AssetMutationInput>> images;

  static constexpr std::string_view record_name = "ProductDetailPageCaptureInput";
  static constexpr bool record_defaults = true;
  template <class Self = ProductDetailPageCaptureInput>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id),         field("platform", &Self::platform),
                      field("market", &Self::market), field("locale", &Self::locale),
                      field("title", &Self::title),   field("images", &Self::images)};
  }
};

struct ProductDocumentCaptureInput {
  std::optional<std::string> text;
  std::optional<std::string> markdown;
  std::optional<Json> specs;
  std::optional<std::vector<std::string>> category_path;
  std::optional<std::vector<AssetMutationInput>> images;

  static constexpr std::string_view record_name = "ProductDocumentCaptureInput";
  static constexpr bool record_defaults = true;
  template <class Self = ProductDocumentCaptureInput>
  static constexpr auto record_fields() {
    return std::tuple{field("text", &Self::text), field("markdown", &Self::markdown), field("specs", &Self::specs),
                      field("categoryPath", &Self::category_path), field("images", &Self::images)};
  }
};

struct ProductListingCaptureInput {
  std::optional<std::string> id, platform, market, locale, source_url, external_shop_id, external_item_id, title,
      shop_name, mall_badge, rating_value, rating_count, sold_count, favorite_count, current_price, original_price,
      discount_text, currency, stock_text, shipping_text, guarantee_text, promotion_text;
  std::optional<std::vector<AssetMutationInput>> images;
  std::optional<Json> metadata;

  static constexpr std::string_view record_name = "ProductListingCaptureInput";
  static constexpr bool record_defaults = true;
  template <class Self = ProductListingCaptureInput>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id),
                      field("platform", &Self::platform),
                      field("market", &Self::market),
                      field("locale", &Self::locale),
                      field("sourceUrl", &Self::source_url),
                      field("externalShopId", &Self::external_shop_id),
                      field("externalItemId", &Self::external_item_id),
                      field("title", &Self::title),
                      field("shopName", &Self::shop_name),
                      field("mallBadge", &Self::mall_badge),
                      field("ratingValue", &Self::rating_value),
                      field("ratingCount", &Self::rating_count),
                      field("soldCount", &Self::sold_count),
                      field("favoriteCount", &Self::favorite_count),
                      field("currentPrice", &Self::current_price),
                      field("originalPrice", &Self::original_price),
                      field("discountText", &Self::discount_text),
                      field("currency", &Self::currency),
                      field("stockText", &Self::stock_text),
                      field("shippingText", &Self::shipping_text),
                      field("guaranteeText", &Self::guarantee_text),
                      field("promotionText", &Self::promotion_text),
                      field("images", &Self::images),
                      field("metadata", &Self::metadata)};
  }
};

struct ProductReviewCaptureInput {
  std::optional<std::string> id, platform_review_id, rating, author_name, reviewed_at_text, variation_text,
      comment_text, seller_response, helpful_text;
  std::optional<std::vector<AssetMutationInput>> media;
  std::optional<Json> metadata;

  static constexpr std::string_view record_name = "ProductReviewCaptureInput";
  static constexpr bool record_defaults = true;
  template <class Self = ProductReviewCaptureInput>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id),
                      field("platformReviewId", &Self::platform_review_id),
                      field("rating", &Self::rating),
                      field("authorName", &Self::author_name),
                      field("reviewedAtText", &Self::reviewed_at_text),
                      field("variationText", &Self::variation_text),
                      field("commentText", &Self::comment_text),
                      field("sellerResponse", &Self::seller_response),
                      field("helpfulText", &Self::helpful_text),
                      field("media", &Self::media),
                      field("metadata", &Self::metadata)};
  }
};

struct ProductReviewCaptureStatusInput {
  std::optional<std::string> status;
  std::optional<int64_t> pages_captured;
  std::optional<int64_t> count_captured;
  std::optional<std::string> stop_reason;

  static constexpr std::string_view record_name = "ProductReviewCaptureStatusInput";
  static constexpr bool record_defaults = true;
  template <class Self = ProductReviewCaptureStatusInput>
  static constexpr auto record_fields() {
    return std::tuple{field("status", &Self::status), field("pagesCaptured", &Self::pages_captured),
                      field("countCaptured", &Self::count_captured), field("stopReason", &Self::stop_reason)};
  }
};

struct ProductCaptureRequest {
  std::optional<BrandWorkspaceCaptureSourceInput> source;
  std::optional<BrandMutationInput> brand;
  ProductCaptureInput product;
  std::optional<ProductDetailPageCaptureInput> detail_page;
  std::optional<ProductListingCaptureInput> listing;
  std::optional<std::vector<ProductReviewCaptureInput>> reviews;
  std::optional<ProductReviewCaptureStatusInput> review_capture;
  std::optional<ProductDocumentCaptureInput> document;
  std::optional<Json> snapshot;

  static constexpr std::string_view record_name = "ProductCaptureRequest";
  template <class Self = ProductCaptureRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("source", &Self::source),
                      field("brand", &Self::brand),
                      field("product", &Self::product),
                      field("detailPage", &Self::detail_page),
                      field("listing", &Self::listing),
                      field("reviews", &Self::reviews),
                      field("reviewCapture", &Self::review_capture),
                      field("document", &Self::document),
                      field("snapshot", &Self::snapshot)};
  }
};

extern template struct Codec<BrandWorkspaceCaptureSourceInput>;
extern template struct Codec<ProductCaptureInput>;
extern template struct Codec<ProductDetailPageCaptureInput>;
extern template struct Codec<ProductDocumentCaptureInput>;
extern template struct Codec<ProductListingCaptureInput>;
extern template struct Codec<ProductReviewCaptureInput>;
extern template struct Codec<ProductReviewCaptureStatusInput>;
extern template struct Codec<ProductCaptureRequest>;

Result<ProductCaptureRequest> read_product_capture_request(std::string_view body);

}  // namespace zarvo
