// The stored records of the commerce database, one per table row, and the
// bundles assembled from them. Their JSON forms come from the record layer:
// keys in ascending byte order, an absent optional text written as null.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

namespace zarvo {

inline constexpr std::string_view kPrimaryBrandId = "brand_primary";
inline constexpr std::string_view kUnnamedBrandName = "未命名品牌";

struct BrandWorkspaceAssetRef {
  std::string id;
  std::string owner_type;
  std::string owner_id;
  std::string path;
  std::string role;
  std::string created_at;

  static constexpr std::string_view record_name = "BrandWorkspaceAssetRef";
  template <class Self = BrandWorkspaceAssetRef>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id),
                      field("ownerType", &Self::owner_type),
                      field("ownerId", &Self::owner_id),
                      field("path", &Self::path),
                      field("role", &Self::role),
                      field("createdAt", &Self::created_at)};
  }
};

struct BrandWorkspaceBrand {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::string created_at;
  std::string updated_at;

  static constexpr std::string_view record_name = "BrandWorkspaceBrand";
  template <class Self = BrandWorkspaceBrand>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id), field("name", &Self::name), field("description", &Self::description),
                      field("createdAt", &Self::created_at), field("updatedAt", &Self::updated_at)};
  }
};

struct BrandWorkspaceProduct {
  std::string id;
  std::string brand_id;
  std::string name;
  std::optional<std::string> description;
  Json metadata = Json::object();
  std::string created_at;
  std::string updated_at;

  static constexpr std::string_view record_name = "BrandWorkspaceProduct";
  template <class Self = BrandWorkspaceProduct>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id),
                      field("brandId", &Self::brand_id),
                      field("name", &Self::name),
                      field("description", &Self::description),
                      field("metadata", &Self::metadata),
                      field("createdAt", &Self::created_at),
                      field("updatedAt", &Self::updated_at)};
  }
};

struct BrandWorkspaceSku {
  std::string id;
  std::string product_id;
  std::string name;
  std::string variant_text;
  std::vector<std::string> option_path;
  std::optional<std::string> price;
  std::optional<std::string> currency;
  std::optional<std::string> stock_text;
  std::optional<std::string> external_model_id;
  std::string created_at;
  std::string updated_at;

  static constexpr std::string_view record_name = "BrandWorkspaceSku";
  template <class Self = BrandWorkspaceSku>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id),
                      field("productId", &Self::product_id),
                      field("name", &Self::name),
                      field("variantText", &Self::variant_text),
                      field("optionPath", &Self::option_path),
                      field("price", &Self::price),
                      field("currency", &Self::currency),
                      field("stockText", &Self::stock_text),
                      field("externalModelId", &Self::external_model_id),
                      field("createdAt", &Self::created_at),
                      field("updatedAt", &Self::updated_at)};
  }
};

struct BrandWorkspaceProductDetailPage {
  std::string id;
  std::string product_id;
  std::string platform;
  std::string market;
  std::string locale;
  std::optional<std::string> title;
  std::string created_at;
  std::string updated_at;

  static constexpr std::string_view record_name = "BrandWorkspaceProductDetailPage";
  template <class Self = BrandWorkspaceProductDetailPage>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id),
                      field("productId", &Self::product_id),
                      field("platform", &Self::platform),
                      field("market", &Self::market),
                      field("locale", &Self::locale),
                      field("title", &Self::title),
                      field("createdAt", &Self::created_at),
                      field("updatedAt", &Self::updated_at)};
  }
};

struct BrandWorkspaceProductAssetGroup {
  std::string id;
  std::string product_id;
  std::string content_type;
  std::string platform;
  std::string market;
  std::string locale;
  std::optional<std::string> title;
  Json metadata = Json::object();
  std::string created_at;
  std::string updated_at;

  static constexpr std::string_view record_name = "BrandWorkspaceProductAssetGroup";
  template <class Self = BrandWorkspaceProductAssetGroup>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id),
                      field("productId", &Self::product_id),
                      field("contentType", &Self::content_type),
                      field("platform", &Self::platform),
                      field("market", &Self::market),
                      field("locale", &Self::locale),
                      field("title", &Self::title),
                      field("metadata", &Self::metadata),
                      field("createdAt", &Self::created_at),
                      field("updatedAt", &Self::updated_at)};
  }
};

// A storefront page of a product as a capture brought it.
struct BrandWorkspaceProductListing {
  std::string id;
  std::string product_id;
  std::string platform;
  std::string market;
  std::string locale;
  std::optional<std::string> source_url;
  std::optional<std::string> external_shop_id;
  std::optional<std::string> external_item_id;
  std::optional<std::string> title;
  std::optional<std::string> shop_name;
  std::optional<std::string> mall_badge;
  std::optional<std::string> rating_value;
  std::optional<std::string> rating_count;
  std::optional<std::string> sold_count;
  std::optional<std::string> favorite_count;
  std::optional<std::string> current_price;
  std::optional<std::string> original_price;
  std::optional<std::string> discount_text;
  std::optional<std::string> currency;
  std::optional<std::string> stock_text;
  std::optional<std::string> shipping_text;
  std::optional<std::string> guarantee_text;
  std::optional<std::string> promotion_text;
  std::optional<std::string> review_capture_status;
  int64_t review_pages_captured = 0;
  int64_t review_count_captured = 0;
  std::optional<std::string> review_stop_reason;
  Json metadata = Json::object();
  std::string created_at;
  std::string updated_at;

  static constexpr std::string_view record_name = "BrandWorkspaceProductListing";
  template <class Self = BrandWorkspaceProductListing>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id),
                      field("productId", &Self::product_id),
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
                      field("reviewCaptureStatus", &Self::review_capture_status),
                      field("reviewPagesCaptured", &Self::review_pages_captured),
                      field("reviewCountCaptured", &Self::review_count_captured),
                      field("reviewStopReason", &Self::review_stop_reason),
                      field("metadata", &Self::metadata),
                      field("createdAt", &Self::created_at),
                      field("updatedAt", &Self::updated_at)};
  }
};

struct BrandWorkspaceProductReview {
  std::string id;
  std::string listing_id;
  std::string product_id;
  std::optional<std::string> platform_review_id;
  std::optional<std::string> rating;
  std::optional<std::string> author_name;
  std::optional<std::string> reviewed_at_text;
  std::optional<std::string> variation_text;
  std::optional<std::string> comment_text;
  std::optional<std::string> seller_response;
  std::optional<std::string> helpful_text;
  Json metadata = Json::object();
  std::string created_at;
  std::string updated_at;

  static constexpr std::string_view record_name = "BrandWorkspaceProductReview";
  template <class Self = BrandWorkspaceProductReview>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id),
                      field("listingId", &Self::listing_id),
                      field("productId", &Self::product_id),
                      field("platformReviewId", &Self::platform_review_id),
                      field("rating", &Self::rating),
                      field("authorName", &Self::author_name),
                      field("reviewedAtText", &Self::reviewed_at_text),
                      field("variationText", &Self::variation_text),
                      field("commentText", &Self::comment_text),
                      field("sellerResponse", &Self::seller_response),
                      field("helpfulText", &Self::helpful_text),
                      field("metadata", &Self::metadata),
                      field("createdAt", &Self::created_at),
                      field("updatedAt", &Self::updated_at)};
  }
};

struct BrandWorkspaceProductCaptureDocument {
  std::string id;
  std::string product_id;
  std::optional<std::string> listing_id;
  std::optional<std::string> summary_path;
  std::optional<std::string> snapshot_path;
  std::optional<std::string> snapshot_hash;
  std::string created_at;
  std::string updated_at;

  static constexpr std::string_view record_name = "BrandWorkspaceProductCaptureDocument";
  template <class Self = BrandWorkspaceProductCaptureDocument>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id),
                      field("productId", &Self::product_id),
                      field("listingId", &Self::listing_id),
                      field("summaryPath", &Self::summary_path),
                      field("snapshotPath", &Self::snapshot_path),
                      field("snapshotHash", &Self::snapshot_hash),
                      field("createdAt", &Self::created_at),
                      field("updatedAt", &Self::updated_at)};
  }
};

using AssetRefsByOwner = std::map<std::string, std::vector<BrandWorkspaceAssetRef>>;

struct BrandWorkspaceProductBundle {
  BrandWorkspaceProduct product;
  std::string context_path;
  std::vector<BrandWorkspaceSku> skus;
  std::vector<BrandWorkspaceAssetRef> assets;
  AssetRefsByOwner sku_assets;
  std::vector<BrandWorkspaceProductDetailPage> detail_pages;
  AssetRefsByOwner detail_page_assets;
  std::vector<BrandWorkspaceProductAssetGroup> asset_groups;
  AssetRefsByOwner asset_group_assets;
  std::vector<BrandWorkspaceProductListing> listings;
  AssetRefsByOwner listing_assets;
  std::map<std::string, std::vector<BrandWorkspaceProductReview>> reviews;
  AssetRefsByOwner review_assets;
  std::vector<BrandWorkspaceProductCaptureDocument> capture_documents;

  static constexpr std::string_view record_name = "BrandWorkspaceProductBundle";
  template <class Self = BrandWorkspaceProductBundle>
  static constexpr auto record_fields() {
    return std::tuple{field("product", &Self::product),
                      field("contextPath", &Self::context_path),
                      field("skus", &Self::skus),
                      field("assets", &Self::assets),
                      field("skuAssets", &Self::sku_assets),
                      field("detailPages", &Self::detail_pages),
                      field("detailPageAssets", &Self::detail_page_assets),
                      field("assetGroups", &Self::asset_groups),
                      field("assetGroupAssets", &Self::asset_group_assets),
                      field("listings", &Self::listings),
                      field("listingAssets", &Self::listing_assets),
                      field("reviews", &Self::reviews),
                      field("reviewAssets", &Self::review_assets),
                      field("captureDocuments", &Self::capture_documents)};
  }
};

struct BrandWorkspaceBrandBundle {
  BrandWorkspaceBrand brand;
  std::vector<BrandWorkspaceAssetRef> assets;
  std::vector<BrandWorkspaceProductBundle> products;

  static constexpr std::string_view record_name = "BrandWorkspaceBrandBundle";
  template <class Self = BrandWorkspaceBrandBundle>
  static constexpr auto record_fields() {
    return std::tuple{field("brand", &Self::brand), field("assets", &Self::assets), field("products", &Self::products)};
  }
};

// A presenter persona for product videos with its images.
struct ProductVideoCreator {
  std::string id;
  std::string name;
  std::string gender;
  std::string age_range;
  std::string appearance;
  std::optional<std::string> region;
  std::optional<std::string> country;
  std::optional<std::string> skin_tone;
  std::string body_type;
  std::optional<std::string> details;
  Json market_snapshot = Json::object();
  Json persona = Json::object();
  std::vector<BrandWorkspaceAssetRef> assets;
  std::string created_at;
  std::string updated_at;

  static constexpr std::string_view record_name = "ProductVideoCreator";
  template <class Self = ProductVideoCreator>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id),
                      field("name", &Self::name),
                      field("gender", &Self::gender),
                      field("ageRange", &Self::age_range),
                      field("appearance", &Self::appearance),
                      field("region", &Self::region),
                      field("country", &Self::country),
                      field("skinTone", &Self::skin_tone),
                      field("bodyType", &Self::body_type),
                      field("details", &Self::details),
                      field("marketSnapshot", &Self::market_snapshot),
                      field("persona", &Self::persona),
                      field("assets", &Self::assets),
                      field("createdAt", &Self::created_at),
                      field("updatedAt", &Self::updated_at)};
  }
};

extern template struct Codec<BrandWorkspaceAssetRef>;
extern template struct Codec<BrandWorkspaceBrand>;
extern template struct Codec<BrandWorkspaceProduct>;
extern template struct Codec<BrandWorkspaceSku>;
extern template struct Codec<BrandWorkspaceProductDetailPage>;
extern template struct Codec<BrandWorkspaceProductAssetGroup>;
extern template struct Codec<BrandWorkspaceProductListing>;
extern template struct Codec<BrandWorkspaceProductReview>;
extern template struct Codec<BrandWorkspaceProductCaptureDocument>;
extern template struct Codec<BrandWorkspaceProductBundle>;
extern template struct Codec<BrandWorkspaceBrandBundle>;
extern template struct Codec<ProductVideoCreator>;

// The JSON forms the replies and the bundles carry.
Json serialize_brand_workspace_asset_ref(const BrandWorkspaceAssetRef& ref);
Json serialize_brand_workspace_brand(const BrandWorkspaceBrand& brand);
Json serialize_brand_workspace_product(const BrandWorkspaceProduct& product);
Json serialize_brand_workspace_sku(const BrandWorkspaceSku& sku);
Json serialize_product_detail_page(const BrandWorkspaceProductDetailPage& page);
Json serialize_product_asset_group(const BrandWorkspaceProductAssetGroup& group);
Json serialize_product_bundle(const BrandWorkspaceProductBundle& bundle);
Json serialize_brand_bundle(const BrandWorkspaceBrandBundle& bundle);
Json serialize_product_video_creator(const ProductVideoCreator& creator);

}  // namespace zarvo
