// The generated, read-only projection of the commerce database that the agent
// reads through "workspace://" paths: assets/commerce/ai-index (the brand
// index and one brand document per brand) and one context folder per
// product under assets/commerce/products.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "commerce/commerce_records.h"
#include "core/result.h"
#include "helpers/held_folder.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

// Rewrites the whole index and every product folder. Called inside the
// request's `SqliteTransaction`, whose hold of the file's write turn keeps
// rebuilds one at a time.
Status rebuild_brand_ai_index(SqliteConnection& db, AppState& state);
// After a save that changed only the products named: the index and brand
// documents are rewritten, the folders of those products (and of any
// product whose folder lacks its files), and folders no product has any
// more go; other product folders stay as they are.
Status refresh_brand_ai_index(SqliteConnection& db, AppState& state, const std::vector<std::string>& changed_products);
// What a save changed, for the AI index: everything (a brand, a capture)
// or the products named.
struct BrandIndexChange {
  bool whole = true;
  std::vector<std::string> products;
};
struct BrandWorkspaceSave {
  Json answer;
  BrandIndexChange change;
};
BrandIndexChange product_index_change(std::string product_id);
// {"success": true, "product": the bundle}, changing that product.
Result<BrandWorkspaceSave> product_bundle_save(Result<BrandWorkspaceProductBundle> saved);

// A save and the index work it needs as one `SqliteTransaction`: answered once
// both are done, and a failure of either (its commit's too) keeps no row of
// the save, and no file of the index shows it: they are written again from
// the rows kept, or removed when even that fails.
Result<Json> save_with_ai_index(SqliteConnection& db, AppState& state,
                                const std::function<Result<BrandWorkspaceSave>(SqliteConnection&)>& save);

// One product's context folder written beneath the products folder held.
Status write_product_context_folder(const HeldFolder& products, const BrandWorkspaceBrandBundle& brand,
                                    const BrandWorkspaceProductBundle& product, const std::string& generated_at);

std::string render_brand_context_markdown(const BrandWorkspaceBrandBundle& bundle, const std::string& generated_at);
std::string render_attribute_lines(const std::vector<BrandWorkspaceAssetRef>& refs);
std::string render_asset_group_summary(const BrandWorkspaceProductBundle& bundle);

}  // namespace zarvo
