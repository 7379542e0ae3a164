// The commerce records' codecs and JSON forms, compiled once.
#include "commerce/commerce_records.h"

namespace zarvo {

template struct Codec<BrandWorkspaceAssetRef>;
template struct Codec<BrandWorkspaceBrand>;
template struct Codec<BrandWorkspaceProduct>;
template struct Codec<BrandWorkspaceSku>;
template struct Codec<BrandWorkspaceProductDetailPage>;
template struct Codec<BrandWorkspaceProductAssetGroup>;
template struct Codec<BrandWorkspaceProductListing>;
template struct Codec<BrandWorkspaceProductReview>;
template struct Codec<BrandWorkspaceProductCaptureDocument>;
template struct Codec<BrandWorkspaceProductBundle>;
template struct Codec<BrandWorkspaceBrandBundle>;
template struct Codec<ProductVideoCreator>;

Json serialize_brand_workspace_asset_ref(const BrandWorkspaceAssetRef& ref) { return record_to_value(ref); }
Json serialize_brand_workspace_brand(const BrandWorkspaceBrand& brand) { return record_to_value(brand); }
Json serialize_brand_workspace_product(const BrandWorkspaceProduct& product) { return record_to_value(product); }
Json serialize_brand_workspace_sku(const BrandWorkspaceSku& sku) { return record_to_value(sku); }
Json serialize_product_detail_page(const BrandWorkspaceProductDetailPage& page) { return record_to_value(page); }
Json serialize_product_asset_group(const BrandWorkspaceProductAssetGroup& group) { return record_to_value(group); }
Json serialize_product_bundle(const BrandWorkspaceProductBundle& bundle) { return record_to_value(bundle); }
Json serialize_brand_bundle(const BrandWorkspaceBrandBundle& bundle) { return record_to_value(bundle); }
Json serialize_product_video_creator(const ProductVideoCreator& creator) { return record_to_value(creator); }

}  // namespace zarvo
