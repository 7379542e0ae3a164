// The brand AI index and the product context folders.
#include "commerce/brand_ai_index.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>

#include "commerce/brand_saves.h"
#include "commerce/commerce_database.h"
#include "commerce/product_bundles.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"

namespace fs = std::filesystem;

namespace zarvo {

namespace {

constexpr std::string_view kGeneratedComment =
    "<!-- generated: true; readOnly: true; canonicalSource: brand-workspace.sqlite -->\n\n";

std::string filled(const std::optional<std::string>& value) {
  if (!value) return "未填写";
  std::string text = trim_text(*value);
  return text.empty() ? "未填写" : text;
}
std::string filled(const std::string& value) { return filled(std::optional<std::string>(value)); }

std::string sku_suffix(const BrandWorkspaceSku& sku) {
  std::vector<std::string> parts;
  if (std::string variant = trim_text(sku.variant_text); !variant.empty()) parts.push_back(variant);
  std::string price = trim_text(sku.price.value_or(""));
  std::string currency = trim_text(sku.currency.value_or(""));
  if (!price.empty()) parts.push_back(currency.empty() ? "价格 " + price : "价格 " + currency + " " + price);
  if (std::string stock = trim_text(sku.stock_text.value_or("")); !stock.empty()) parts.push_back("库存 " + stock);
  return parts.empty() ? "" : "：" + join_texts(parts, "；");
}

const std::vector<BrandWorkspaceAssetRef>& refs_of(const AssetRefsByOwner& map, const std::string& id) {
  static const std::vector<BrandWorkspaceAssetRef> none;
  auto found = map.find(id);
  return found == map.end() ? none : found->second;
}

std::string nested_attribute_lines(const std::vector<BrandWorkspaceAssetRef>& refs) {
  std::string out;
  for (const auto& ref : refs) out += "  - " + ref.role + ": " + ref.path + "\n";
  return out;
}

std::string product_markdown(const BrandWorkspaceBrandBundle& brand, const BrandWorkspaceProductBundle& b,
                             const std::string& generated_at) {
  const auto& p = b.product;
  std::string out =
      "# 商品：" + p.name + "\n\n" + std::string(kGeneratedComment) + "生成时间：" + generated_at + "\n\n";
  out +=
      "## 读取规则\n\n- 这是 UI 传入 productId 后生成的商品上下文文件夹。\n"
      "- Agent 应先阅读本文件，再按需要读取同目录 `product.json` 和引用素材路径。\n"
      "- 不要把缺失信息编造成确定事实；缺失字段视为需确认。\n\n";
  out += "## 商品标识\n\n- productId: " + p.id + "\n- contextPath: " + b.context_path +
         "\n- brandId: " + brand.brand.id + "\n- brandName: " + brand.brand.name + "\n\n";
  out += "## 商品描述\n\n" + filled(p.description);
  out += "\n\n## 商品图片\n\n" + (b.assets.empty() ? std::string("- 未绑定\n") : render_attribute_lines(b.assets));
  out += "\n## SKU\n\n";
  if (b.skus.empty()) out += "- 未创建 SKU\n";
  for (const auto& sku : b.skus)
    out += "- " + sku.name + sku_suffix(sku) + "\n" + nested_attribute_lines(refs_of(b.sku_assets, sku.id));
  out += "\n## 素材组版本\n\n" + render_asset_group_summary(b);
  out += "\n## 旧详情图版本\n\n";
  if (b.detail_pages.empty()) out += "- 未创建详情图版本\n";
  for (const auto& page : b.detail_pages)
    out += "- platform: " + filled(page.platform) + "; market: " + filled(page.market) +
           "; locale: " + filled(page.locale) + "; title: " + filled(page.title) + "\n" +
           nested_attribute_lines(refs_of(b.detail_page_assets, page.id));
  out += "\n## 平台抓取\n\n";
  if (b.listings.empty()) out += "- 未抓取平台商品页\n";
  for (const auto& l : b.listings) {
    out += "- " + l.platform + " / " + filled(l.market) + " / " + filled(l.locale) + "：title " + filled(l.title) +
           "; price " + filled(l.current_price) + "; rating " + filled(l.rating_value) + "; sold " +
           filled(l.sold_count) + "; reviews " + std::to_string(l.review_count_captured) + "\n";
    if (l.source_url) out += "  - source: " + *l.source_url + "\n";
  }
  out += "\n## 评论样本\n\n";
  bool any_review = false;
  for (const auto& l : b.listings) {
    auto found = b.reviews.find(l.id);
    if (found == b.reviews.end()) continue;
    for (size_t i = 0; i < found->second.size() && i < 8; ++i) {
      const auto& r = found->second[i];
      out += "- " + filled(r.rating) + "星；" + filled(r.variation_text) + "；" + filled(r.author_name) + "：" +
             filled(r.comment_text) + "\n";
      any_review = true;
    }
  }
  if (!any_review) out += "- 未抓取评论\n";
  out += "\n## 抓取文档\n\n";
  if (b.capture_documents.empty()) out += "- 未保存抓取文档\n";
  for (const auto& d : b.capture_documents)
    out += "- summary: " + filled(d.summary_path) + "; snapshot: " + filled(d.snapshot_path) +
           "; hash: " + filled(d.snapshot_hash) + "\n";
  return out;
}

}  // namespace

std::string render_attribute_lines(const std::vector<BrandWorkspaceAssetRef>& refs) {
  std::string out;
  for (const auto& ref : refs) out += "- " + ref.role + ": " + ref.path + "\n";
  return out;
}

std::string render_asset_group_summary(const BrandWorkspaceProductBundle& bundle) {
  if (bundle.asset_groups.empty()) return "- 未创建素材组\n";
  std::string out;
  for (const auto& g : bundle.asset_groups) {
    std::string title = trim_text(g.title.value_or(""));
    out += "- type: " + filled(g.content_type) + "; platform: " + filled(g.platform) + "; market: " + filled(g.market) +
           "; locale: " + filled(g.locale) + "; title: " + (title.empty() ? "未命名版本" : title) + "\n" +
           nested_attribute_lines(refs_of(bundle.asset_group_assets, g.id));
  }
  return out;
}

std::string render_brand_context_markdown(const BrandWorkspaceBrandBundle& bundle, const std::string& generated_at) {
  std::string out = "# 当前品牌商品目录：" + bundle.brand.name + "\n\n" + std::string(kGeneratedComment);
  out += "生成时间：" + generated_at + "\n\n";
  out +=
      "> 品牌定位和长期表达策略的唯一真源是 `torvane/profile/BrandProfile.md`。本文件只投影商品、SKU、平台抓取和素材引用，供 AI 检索商品目录使用。\n\n";
  out += "## 当前品牌摘要\n\n" + filled(bundle.brand.description) + "\n\n## 品牌素材\n\n";
  out += bundle.assets.empty() ? std::string("- 未绑定\n") : render_attribute_lines(bundle.assets);
  out += "\n";
  for (const auto& b : bundle.products) {
    out += "## 商品：" + b.product.name + "\n\n### 商品描述\n\n" + filled(b.product.description);
    out += "\n\n### 商品图片\n\n" + (b.assets.empty() ? std::string("- 未绑定\n") : render_attribute_lines(b.assets));
    out += "\n### SKU\n\n";
    if (b.skus.empty()) out += "- 未创建 SKU\n\n";
    else {
      for (const auto& sku : b.skus)
        out += "- " + sku.name + sku_suffix(sku) + "\n" + nested_attribute_lines(refs_of(b.sku_assets, sku.id));
      out += "\n";
    }
    out += "### 商品详情图\n\n";
    if (b.detail_pages.empty()) out += "- 未创建详情图版本\n\n";
    else {
      for (const auto& page : b.detail_pages) {
        std::vector<std::string> label;
        if (!is_blank(page.market)) label.push_back(page.market);
        if (!is_blank(page.locale)) label.push_back(page.locale);
        out += "- platformId: " + page.platform +
               "; version: " + (label.empty() ? "默认版本" : join_texts(label, " / ")) + "\n" +
               nested_attribute_lines(refs_of(b.detail_page_assets, page.id));
      }
      out += "\n";
    }
    out += "### 素材组版本\n\n" + render_asset_group_summary(b) + "\n";
    out += "### 平台抓取\n\n";
    if (b.listings.empty()) out += "- 未抓取平台商品页\n\n";
    else {
      for (const auto& l : b.listings) {
        out += "- " + l.platform + " / " + filled(l.market) + " / " + filled(l.locale) + "：" +
               filled(l.current_price) + "；评分 " + filled(l.rating_value) + "；销量 " + filled(l.sold_count) +
               "；评论 " + std::to_string(l.review_count_captured) + "；状态 " + filled(l.review_capture_status) + "\n";
        if (l.source_url) out += "  - source: " + *l.source_url + "\n";
      }
      out += "\n";
    }
    out += "### 评论样本\n\n";
    bool any_review = false;
    for (const auto& l : b.listings) {
      auto found = b.reviews.find(l.id);
      if (found == b.reviews.end()) continue;
      for (size_t i = 0; i < found->second.size() && i < 5; ++i) {
        const auto& r = found->second[i];
        out += "- " + filled(r.rating) + "星；" + filled(r.variation_text) + "；" + filled(r.author_name) + "：" +
               filled(r.comment_text) + "\n";
        if (r.seller_response) out += "  - seller response: " + *r.seller_response + "\n";
        any_review = true;
      }
    }
    if (!any_review) out += "- 未抓取评论\n";
    out += "\n";
    if (!b.capture_documents.empty()) {
      out += "### 抓取文档\n\n";
      for (const auto& d : b.capture_documents)
        out += "- summary: " + filled(d.summary_path) + "; snapshot: " + filled(d.snapshot_path) +
               "; hash: " + filled(d.snapshot_hash) + "\n";
      out += "\n";
    }
  }
  return out;
}

Status write_product_context_folder(const HeldFolder& products, const BrandWorkspaceBrandBundle& brand,
                                    const BrandWorkspaceProductBundle& product, const std::string& generated_at) {
  ZARVO_TRY_ASSIGN(HeldFolder folder, products.folder(product_slug(product.product.id), true));
  ZARVO_TRY_STATUS(folder.write_file("README.md", "# 商品上下文文件夹\n\n- productId: " + product.product.id +
                                                      "\n- product: " + product.product.name +
                                                      "\n- read: `product.md`\n- fullJson: `product.json`\n"));
  ZARVO_TRY_STATUS(folder.write_file("product.md", product_markdown(brand, product, generated_at)));
  Json full{{"brand", serialize_brand_workspace_brand(brand.brand)},
            {"canonicalSource", "brand-workspace.sqlite"},
            {"contextPath", product.context_path},
            {"generated", true},
            {"generatedAt", generated_at},
            {"productBundle", serialize_product_bundle(product)},
            {"readOnly", true}};
  return folder.write_file("product.json", json_pretty_text(full));
}

namespace {

bool holds(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Folders under the products folder that no product's slug names any more,
// removed beneath it (a link among them goes as the link itself).
Status remove_stale_product_folders(const HeldFolder& products, const std::set<std::string>& slugs) {
  ZARVO_TRY_ASSIGN(std::vector<FolderEntry> entries, products.entries());
  for (const FolderEntry& entry : entries)
    if (!slugs.count(entry.name)) ZARVO_TRY_STATUS(products.remove(entry.name));
  return ok_status();
}

// The index folder and the products folder of the commerce folder held, each
// beneath it with no link on the way.
struct IndexFolders {
  HeldFolder commerce;
  HeldFolder index;
  HeldFolder products;
};

Result<IndexFolders> index_folders(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder commerce, held_commerce_folder(state));
  ZARVO_TRY_ASSIGN(HeldFolder index, commerce.folder("ai-index", true));
  ZARVO_TRY_ASSIGN(HeldFolder products, commerce.folder("products", true));
  return IndexFolders{std::move(commerce), std::move(index), std::move(products)};
}

// The whole index; product folders rewritten all (`changed` empty) or only
// those of the products named, and any product's folder that lacks its
// files, so a refresh also repairs what a failed one left.
Status write_brand_ai_index(SqliteConnection& db, AppState& state, const std::vector<std::string>* changed) {
  // Every folder it writes or cleans is opened first: a link in place of
  // one is refused before anything is written or removed.
  ZARVO_TRY_ASSIGN(IndexFolders folders, index_folders(state));
  const HeldFolder& index = folders.index;
  ZARVO_TRY_ASSIGN(auto brands, query_brand_record(db));
  std::string generated_at = now_millis_text();
  ZARVO_TRY_STATUS(index.remove("brands.index.json"));
  if (!changed) {
    ZARVO_TRY_STATUS(folders.commerce.remove("products"));
    ZARVO_TRY_ASSIGN(folders.products, folders.commerce.folder("products", true));
  }
  const HeldFolder& products = folders.products;
  {
    ZARVO_TRY_ASSIGN(std::vector<FolderEntry> entries, index.entries());
    for (const FolderEntry& entry : entries) {
      const std::string& name = entry.name;
      if (is_valid_utf8(name) && name.starts_with("brand_") && name.ends_with(".context.json"))
        ZARVO_TRY_STATUS(index.remove(name));
    }
  }
  std::string text = "# 当前品牌商品索引\n\n" + std::string(kGeneratedComment) + "生成时间：" + generated_at + "\n\n" +
                     "品牌策略真源：`torvane/profile/BrandProfile.md`。本索引只包含商品目录投影。\n\n";
  std::set<std::string> slugs;
  for (auto& brand : brands) {
    ZARVO_TRY_ASSIGN(auto bundle, list_brand_product_bundles(db, brand));
    std::string document = "brand_" + bundle.brand.id + ".md";
    text += "- [" + bundle.brand.name + "](" + document + ")：" + std::to_string(bundle.products.size()) + " 个商品\n";
    for (const auto& product : bundle.products) {
      std::string slug = product_slug(product.product.id);
      slugs.insert(slug);
      text += "  - [" + product.product.name + "](../products/" + slug + "/product.md)：productId " +
              product.product.id + "; path " + product.context_path + "\n";
      bool rewrite =
          !changed || holds(*changed, product.product.id) || !products.is_file(fs::path(slug) / "product.json");
      if (rewrite) ZARVO_TRY_STATUS(write_product_context_folder(products, bundle, product, generated_at));
    }
    ZARVO_TRY_STATUS(index.write_file(document, render_brand_context_markdown(bundle, generated_at)));
  }
  if (changed) ZARVO_TRY_STATUS(remove_stale_product_folders(products, slugs));
  return index.write_file("brands.index.md", text);
}

}  // namespace

Status rebuild_brand_ai_index(SqliteConnection& db, AppState& state) {
  return write_brand_ai_index(db, state, nullptr);
}

Status refresh_brand_ai_index(SqliteConnection& db, AppState& state, const std::vector<std::string>& changed_products) {
  return write_brand_ai_index(db, state, &changed_products);
}

BrandIndexChange product_index_change(std::string product_id) {
  return BrandIndexChange{false, {std::move(product_id)}};
}

Result<BrandWorkspaceSave> product_bundle_save(Result<BrandWorkspaceProductBundle> saved) {
  ZARVO_TRY_ASSIGN(auto bundle, std::move(saved));
  std::string id = bundle.product.id;
  return BrandWorkspaceSave{Json{{"success", true}, {"product", serialize_product_bundle(bundle)}},
                            product_index_change(std::move(id))};
}

namespace {

Status write_index_change(SqliteConnection& db, AppState& state, const BrandIndexChange& change) {
  return change.whole ? rebuild_brand_ai_index(db, state) : refresh_brand_ai_index(db, state, change.products);
}

// After a save whose index work began but whose rows were not kept (its
// index work or its commit failed): the files that work wrote are written
// again from the rows that stand, in a write turn of their own; should
// that fail too, they go (a later save or rebuild writes them again, and a
// refresh repairs a product's folder that lacks its files), so the index
// never shows what was answered as failed.
void write_index_from_kept_rows(SqliteConnection& db, AppState& state, const BrandIndexChange& change) {
  Status rewritten = [&]() -> Status {
    ZARVO_TRY_ASSIGN(auto turn, SqliteTransaction::begin(db));
    return write_index_change(db, state, change);
  }();
  if (rewritten.ok()) return;
  // Removed beneath the folders held; a folder that is a link (or gone) is
  // left as it is, nothing through it removed.
  auto commerce = held_commerce_folder(state);
  if (!commerce.ok()) return;
  if (auto index = commerce->folder("ai-index"); index.ok()) {
    if (auto entries = index->entries(); entries.ok())
      for (const FolderEntry& entry : *entries) {
        const std::string& name = entry.name;
        if (name.starts_with("brands.index.") || (name.starts_with("brand_") && name.ends_with(".md")))
          (void)index->remove(name);
      }
  }
  auto products = commerce->folder("products");
  if (!products.ok()) return;
  if (change.whole) (void)commerce->remove("products");
  else
    for (const std::string& id : change.products) (void)products->remove(product_slug(id));
}

}  // namespace

Result<Json> save_with_ai_index(SqliteConnection& db, AppState& state,
                                const std::function<Result<BrandWorkspaceSave>(SqliteConnection&)>& save) {
  std::optional<BrandIndexChange> indexing;
  Result<Json> saved = [&]() -> Result<Json> {
    ZARVO_TRY_ASSIGN(auto write, SqliteTransaction::begin(db));
    ZARVO_TRY_ASSIGN(BrandWorkspaceSave made, save(db));
    indexing = made.change;
    ZARVO_TRY_STATUS(write_index_change(db, state, made.change));
    ZARVO_TRY_STATUS(write.commit());
    return std::move(made.answer);
  }();
  // The save's rows are rolled back by now; its files follow them.
  if (!saved.ok() && indexing) write_index_from_kept_rows(db, state, *indexing);
  return saved;
}

}  // namespace zarvo
