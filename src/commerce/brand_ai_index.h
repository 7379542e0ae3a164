// The generated, read-only projection of the commerce database that the agent
// reads through "workspace://" paths: assets/commerce/ai-index (the brand
// index and one brand document per brand) and one context folder per
// product under assets/commerce/products.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "commerce/commerce_records.h"
#include "commerce/commerce_sqlite.h"
#include "core/result.h"

namespace zarvo {

// Rewrites the whole index and every product folder.
Status rebuild_brand_ai_index(const CommerceDb& db, AppState& state);
Status write_product_context_folder(AppState& state, const BrandWorkspaceBrandBundle& brand,
                                    const BrandWorkspaceProductBundle& product, const std::string& generated_at);
Result<std::filesystem::path> commerce_products_dir(AppState& state);

std::string render_brand_context_markdown(const BrandWorkspaceBrandBundle& bundle, const std::string& generated_at);
std::string render_attribute_lines(const std::vector<BrandWorkspaceAssetRef>& refs);
std::string render_asset_group_summary(const BrandWorkspaceProductBundle& bundle);

}  // namespace zarvo
