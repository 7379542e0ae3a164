// The request records of the brand workspace's saves: a brand, a product with
// its SKUs, one SKU, a detail page and an asset group, each with image lists
// of `AssetMutationInput`. They are read from a channel's payload or from a
// daemon route's body; reading only gives the request its shape and checks
// JSON types, every content rule belongs to the saves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "records/record.h"

namespace zarvo {

// One image of a save: a path referenced as it is, a source or url to fetch,
// or an inline data URL.
struct AssetMutationInput {
  std::optional<std::string> id;
  std::optional<std::string> path;
  std::optional<std::string> source;
  std::optional<std::string> url;
  std::optional<std::string> data_url;
  std::optional<std::string> name;
  std::optional<std::string> role;

  static constexpr std::string_view record_name = "AssetMutationInput";
  template <class Self = AssetMutationInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),     field("path", &Self::path),        field("source", &Self::source),
        field("url", &Self::url),   field("dataUrl", &Self::data_url), field("name", &Self::name),
        field("role", &Self::role),
    };
  }
};

struct BrandMutationInput {
  std::optional<std::string> id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::vector<AssetMutationInput>> images;

  static constexpr std::string_view record_name = "BrandMutationInput";
  template <class Self = BrandMutationInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("name", &Self::name),
        field("description", &Self::description),
        field("images", &Self::images),
    };
  }
};

struct SkuMutationInput {
  std::optional<std::string> id;
  std::optional<std::string> product_id;
  std::string name;
  std::optional<std::string> variant_text;
  std::optional<std::vector<std::string>> option_path;
  std::optional<std::string> price;
  std::optional<std::string> currency;
  std::optional<std::string> stock_text;
  std::optional<std::string> external_model_id;
  std::optional<std::vector<AssetMutationInput>> images;

  static constexpr std::string_view record_name = "SkuMutationInput";
  template <class Self = SkuMutationInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("productId", &Self::product_id),
        field("name", &Self::name),
        field("variantText", &Self::variant_text),
        field("optionPath", &Self::option_path),
        field("price", &Self::price),
        field("currency", &Self::currency),
        field("stockText", &Self::stock_text),
        field("externalModelId", &Self::external_model_id),
        field("images", &Self::images),
    };
  }
};

struct ProductMutationInput {
  std::optional<std::string> id;
  std::optional<std::string> brand_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<Json> metadata;
  std::optional<std::vector<AssetMutationInput>> images;
  std::optional<std::vector<SkuMutationInput>> skus;

  static constexpr std::string_view record_name = "ProductMutationInput";
  template <class Self = ProductMutationInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("brandId", &Self::brand_id),
        field("name", &Self::name),
        field("description", &Self::description),
        field("metadata", &Self::metadata),
        field("images", &Self::images),
        field("skus", &Self::skus),
    };
  }
};

struct ProductDetailPageMutationInput {
  std::optional<std::string> id;
  std::string product_id;
  std::string platform;
  std::optional<std::string> market;
  std::optional<std::string> locale;
  std::optional<std::string> title;
  std::optional<std::vector<AssetMutationInput>> images;

  static constexpr std::string_view record_name = "ProductDetailPageMutationInput";
  template <class Self = ProductDetailPageMutationInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),         field("productId", &Self::product_id), field("platform", &Self::platform),
        field("market", &Self::market), field("locale", &Self::locale),        field("title", &Self::title),
        field("images", &Self::images),
    };
  }
};

struct ProductAssetGroupMutationInput {
  std::optional<std::string> id;
  std::string product_id;
  std::string content_type;
  std::optional<std::string> platform;
  std::optional<std::string> market;
  std::optional<std::string> locale;
  std::optional<std::string> title;
  std::optional<Json> metadata;
  std::optional<std::vector<AssetMutationInput>> assets;
  std::optional<std::vector<AssetMutationInput>> images;

  static constexpr std::string_view record_name = "ProductAssetGroupMutationInput";
  template <class Self = ProductAssetGroupMutationInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("productId", &Self::product_id),
        field("contentType", &Self::content_type),
        field("platform", &Self::platform),
        field("market", &Self::market),
        field("locale", &Self::locale),
        field("title", &Self::title),
        field("metadata", &Self::metadata),
        field("assets", &Self::assets),
        field("images", &Self::images),
    };
  }
};

// The creator form's fields that planning, the character sheet and the save
// share; each record lists its own.
struct ProductVideoCreatorPlanInput {
  std::optional<Json> card_config;
  std::string gender;
  std::string age_range;
  std::string appearance;
  std::optional<std::string> region;
  std::optional<std::string> country;
  std::optional<std::string> skin_tone;
  std::string body_type;
  std::optional<std::string> details;
  std::optional<Json> market_snapshot;
  std::optional<Json> product_summary;

  static constexpr std::string_view record_name = "ProductVideoCreatorPlanInput";
  template <class Self = ProductVideoCreatorPlanInput>
  static constexpr auto record_fields() {
    return std::tuple{field("cardConfig", &Self::card_config),
                      field("gender", &Self::gender),
                      field("ageRange", &Self::age_range),
                      field("appearance", &Self::appearance),
                      field("region", &Self::region),
                      field("country", &Self::country),
                      field("skinTone", &Self::skin_tone),
                      field("bodyType", &Self::body_type),
                      field("details", &Self::details),
                      field("marketSnapshot", &Self::market_snapshot),
                      field("productSummary", &Self::product_summary)};
  }
};

struct ProductVideoCreatorCharacterSheetInput {
  std::optional<std::string> name;
  std::optional<Json> card_config;
  std::string gender;
  std::string age_range;
  std::string appearance;
  std::optional<std::string> region;
  std::optional<std::string> country;
  std::optional<std::string> skin_tone;
  std::string body_type;
  std::optional<std::string> details;
  std::optional<Json> market_snapshot;
  Json persona;

  static constexpr std::string_view record_name = "ProductVideoCreatorCharacterSheetInput";
  template <class Self = ProductVideoCreatorCharacterSheetInput>
  static constexpr auto record_fields() {
    return std::tuple{field("name", &Self::name),
                      field("cardConfig", &Self::card_config),
                      field("gender", &Self::gender),
                      field("ageRange", &Self::age_range),
                      field("appearance", &Self::appearance),
                      field("region", &Self::region),
                      field("country", &Self::country),
                      field("skinTone", &Self::skin_tone),
                      field("bodyType", &Self::body_type),
                      field("details", &Self::details),
                      field("marketSnapshot", &Self::market_snapshot),
                      field("persona", &Self::persona, kKeyRequired)};
  }
};

struct ProductVideoCreatorMutationInput {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<Json> card_config;
  std::string gender;
  std::string age_range;
  std::string appearance;
  std::optional<std::string> region;
  std::optional<std::string> country;
  std::optional<std::string> skin_tone;
  std::string body_type;
  std::optional<std::string> details;
  std::optional<Json> market_snapshot;
  Json persona;
  std::optional<std::vector<AssetMutationInput>> images;

  static constexpr std::string_view record_name = "ProductVideoCreatorMutationInput";
  template <class Self = ProductVideoCreatorMutationInput>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id),
                      field("name", &Self::name),
                      field("cardConfig", &Self::card_config),
                      field("gender", &Self::gender),
                      field("ageRange", &Self::age_range),
                      field("appearance", &Self::appearance),
                      field("region", &Self::region),
                      field("country", &Self::country),
                      field("skinTone", &Self::skin_tone),
                      field("bodyType", &Self::body_type),
                      field("details", &Self::details),
                      field("marketSnapshot", &Self::market_snapshot),
                      field("persona", &Self::persona, kKeyRequired),
                      field("images", &Self::images)};
  }
};

struct ProductVideoCreatorDeleteInput {
  std::string id;

  static constexpr std::string_view record_name = "ProductVideoCreatorDeleteInput";
  template <class Self = ProductVideoCreatorDeleteInput>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id)};
  }
};

extern template struct Codec<AssetMutationInput>;
extern template struct Codec<BrandMutationInput>;
extern template struct Codec<SkuMutationInput>;
extern template struct Codec<ProductMutationInput>;
extern template struct Codec<ProductDetailPageMutationInput>;
extern template struct Codec<ProductAssetGroupMutationInput>;
extern template struct Codec<ProductVideoCreatorPlanInput>;
extern template struct Codec<ProductVideoCreatorCharacterSheetInput>;
extern template struct Codec<ProductVideoCreatorMutationInput>;
extern template struct Codec<ProductVideoCreatorDeleteInput>;

// The route bodies' readers: exactly one JSON value that reads as the record,
// then only JSON white space; failures carry " at line L column C".
Result<BrandMutationInput> read_brand_input(std::string_view body);
Result<ProductMutationInput> read_product_input(std::string_view body);
Result<SkuMutationInput> read_sku_input(std::string_view body);
Result<ProductDetailPageMutationInput> read_product_detail_page_input(std::string_view body);
Result<ProductAssetGroupMutationInput> read_product_asset_group_input(std::string_view body);

}  // namespace zarvo
