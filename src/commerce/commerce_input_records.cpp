// The readers of the brand workspace's save records, compiled once.
#include "commerce/commerce_input_records.h"

namespace zarvo {

template struct Codec<AssetMutationInput>;
template struct Codec<BrandMutationInput>;
template struct Codec<SkuMutationInput>;
template struct Codec<ProductMutationInput>;
template struct Codec<ProductDetailPageMutationInput>;
template struct Codec<ProductAssetGroupMutationInput>;
template struct Codec<ProductVideoCreatorPlanInput>;
template struct Codec<ProductVideoCreatorCharacterSheetInput>;
template struct Codec<ProductVideoCreatorMutationInput>;
template struct Codec<ProductVideoCreatorDeleteInput>;

Result<BrandMutationInput> read_brand_input(std::string_view body) {
  return read_record_text<BrandMutationInput>(body);
}
Result<ProductMutationInput> read_product_input(std::string_view body) {
  return read_record_text<ProductMutationInput>(body);
}
Result<SkuMutationInput> read_sku_input(std::string_view body) { return read_record_text<SkuMutationInput>(body); }
Result<ProductDetailPageMutationInput> read_product_detail_page_input(std::string_view body) {
  return read_record_text<ProductDetailPageMutationInput>(body);
}
Result<ProductAssetGroupMutationInput> read_product_asset_group_input(std::string_view body) {
  return read_record_text<ProductAssetGroupMutationInput>(body);
}

}  // namespace zarvo
