// Product, SKU, detail page and asset group saves and reads.
#include "commerce/product_saves.h"

#include <algorithm>

#include "commerce/asset_refs.h"
#include "commerce/brand_saves.h"
#include "commerce/commerce_database.h"
#include "commerce/product_bundles.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

template <class T, class Map>
Result<std::vector<T>> select_rows(SqliteConnection& db, const std::string& sql, std::string_view key, Map map) {
  ZARVO_TRY_ASSIGN(auto query, BorrowedStatement::borrow(db, sql));
  query->bind(1, key);
  std::vector<T> rows;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, query->step());
    if (!row) break;
    rows.push_back(map(*query));
  }
  return rows;
}

std::vector<std::string> option_path_from_text(std::string text) {
  Json parsed = parse_json_text_or(std::move(text), Json::array());
  std::vector<std::string> path;
  if (!parsed.is_array()) return path;
  for (const auto& item : parsed) {
    if (!item.is_string()) return {};
    path.push_back(item.get<std::string>());
  }
  return path;
}

// A path as the saves store it, ["红","大"], read in place into `path`
// (its texts' room used again) when no text in it holds an escape; false
// for any other text, which the JSON reader then reads.
bool read_plain_option_path(std::string_view text, std::vector<std::string>& path) {
  if (text.size() < 2 || text.front() != '[' || text.back() != ']' || !is_valid_utf8(text)) return false;
  std::string_view rest = text.substr(1, text.size() - 2);
  size_t count = 0;
  while (!rest.empty()) {
    if (count > 0) {
      if (rest.front() != ',') return false;
      rest.remove_prefix(1);
    }
    if (rest.size() < 2 || rest.front() != '"') return false;
    const size_t end = rest.find('"', 1);
    if (end == std::string_view::npos) return false;
    const std::string_view item = rest.substr(1, end - 1);
    if (std::any_of(item.begin(), item.end(), [](char c) {
          const auto byte = static_cast<unsigned char>(c);
          return byte < 0x20 || byte == '\\';
        }))
      return false;
    if (count < path.size()) path[count].assign(item);
    else path.emplace_back(item);
    ++count;
    rest.remove_prefix(end + 1);
  }
  path.resize(count);
  return true;
}

Result<std::string> save_sku_row(SqliteConnection& db, AppState& state, std::string_view product_id,
                                 const SkuMutationInput& input) {
  std::string name = trim_text(input.name);
  if (name.empty()) return Error{"SKU 名称不能为空"};
  std::string id = input.id ? *input.id : timestamped_id("sku");
  std::string now = now_millis_text();
  ZARVO_TRY_ASSIGN(std::string created_at, stored_created_at(db, "product_skus", id, now));
  Json option_path = Json::array();
  if (input.option_path)
    for (const auto& item : *input.option_path)
      if (std::string trimmed = trim_text(item); !trimmed.empty()) option_path.push_back(trimmed);
  ZARVO_TRY_ASSIGN(
      auto upsert,
      BorrowedStatement::borrow(
          db, "INSERT INTO product_skus (" + std::string(kSkuColumns) +
                  ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) ON CONFLICT(id) DO UPDATE SET "
                  "product_id = excluded.product_id, name = excluded.name, variant_text = excluded.variant_text, "
                  "option_path_json = excluded.option_path_json, price = excluded.price, currency = "
                  "excluded.currency, stock_text = excluded.stock_text, external_model_id = "
                  "excluded.external_model_id, updated_at = excluded.updated_at"));
  upsert->bind(1, id).bind(2, product_id).bind(3, name).bind(4, trim_text(input.variant_text.value_or("")));
  upsert->bind(5, metadata_to_json_text(option_path)).bind(6, trimmed_nonempty(input.price));
  upsert->bind(7, trimmed_nonempty(input.currency)).bind(8, trimmed_nonempty(input.stock_text));
  upsert->bind(9, trimmed_nonempty(input.external_model_id)).bind(10, created_at).bind(11, now);
  ZARVO_TRY_STATUS(upsert->run());
  if (input.images) ZARVO_TRY_STATUS(replace_asset_refs(db, state, "sku", id, *input.images));
  return id;
}

Result<BrandWorkspaceSku> load_sku(SqliteConnection& db, std::string_view id) {
  ZARVO_TRY_ASSIGN(auto rows, select_rows<BrandWorkspaceSku>(db,
                                                             "SELECT " + std::string(kSkuColumns) +
                                                                 " FROM product_skus WHERE id = ?1",
                                                             id, sku_from_row));
  if (rows.empty()) return Error{std::string(kNoRowsText)};
  return std::move(rows.front());
}

Status reconcile_skus(SqliteConnection& db, AppState& state, const std::string& product_id,
                      const std::vector<SkuMutationInput>& skus) {
  std::vector<std::string> kept;
  for (const auto& sku : skus) {
    ZARVO_TRY_ASSIGN(std::string id, save_sku_row(db, state, product_id, sku));
    kept.push_back(std::move(id));
  }
  std::string sql = kept.empty() ? "DELETE FROM product_skus WHERE product_id = ?1"
                                 : "DELETE FROM product_skus WHERE product_id = ?1 AND id NOT IN (" +
                                       sql_placeholders(kept.size()) + ")";
  ZARVO_TRY_ASSIGN(auto remove, BorrowedStatement::borrow(db, sql));
  remove->bind(1, std::string_view(product_id));
  for (size_t i = 0; i < kept.size(); ++i) remove->bind(static_cast<int>(i + 2), std::string_view(kept[i]));
  ZARVO_TRY_STATUS(remove->run());
  return db.exec("DELETE FROM asset_refs WHERE owner_type = 'sku' AND owner_id NOT IN (SELECT id FROM product_skus)");
}

}  // namespace

void read_product_row(const SqliteStatement& row, BrandWorkspaceProduct& product) {
  row.lenient_text_into(0, product.id);
  row.lenient_text_into(1, product.brand_id);
  row.lenient_text_into(2, product.name);
  row.lenient_optional_text_into(3, product.description);
  read_json_object_text(row.lenient_text_view(4).value_or(std::string_view()), product.metadata);
  row.lenient_text_into(5, product.created_at);
  row.lenient_text_into(6, product.updated_at);
}

BrandWorkspaceProduct product_from_row(const SqliteStatement& row) {
  BrandWorkspaceProduct product;
  read_product_row(row, product);
  return product;
}

void read_sku_row(const SqliteStatement& row, BrandWorkspaceSku& sku) {
  row.lenient_text_into(0, sku.id);
  row.lenient_text_into(1, sku.product_id);
  row.lenient_text_into(2, sku.name);
  row.lenient_text_into(3, sku.variant_text);
  if (!read_plain_option_path(row.lenient_text_view(4).value_or(std::string_view()), sku.option_path))
    sku.option_path = option_path_from_text(row.lenient_text(4));
  row.lenient_optional_text_into(5, sku.price);
  row.lenient_optional_text_into(6, sku.currency);
  row.lenient_optional_text_into(7, sku.stock_text);
  row.lenient_optional_text_into(8, sku.external_model_id);
  row.lenient_text_into(9, sku.created_at);
  row.lenient_text_into(10, sku.updated_at);
}

BrandWorkspaceSku sku_from_row(const SqliteStatement& row) {
  BrandWorkspaceSku sku;
  read_sku_row(row, sku);
  return sku;
}

void read_detail_page_row(const SqliteStatement& row, BrandWorkspaceProductDetailPage& page) {
  std::string* texts[] = {&page.id, &page.product_id, &page.platform, &page.market, &page.locale};
  int column = 0;
  for (std::string* text : texts) row.lenient_text_into(column++, *text);
  row.lenient_optional_text_into(5, page.title);
  row.lenient_text_into(6, page.created_at);
  row.lenient_text_into(7, page.updated_at);
}

BrandWorkspaceProductDetailPage detail_page_from_row(const SqliteStatement& row) {
  BrandWorkspaceProductDetailPage page;
  read_detail_page_row(row, page);
  return page;
}

void read_asset_group_row(const SqliteStatement& row, BrandWorkspaceProductAssetGroup& group) {
  std::string* texts[] = {&group.id,       &group.product_id, &group.content_type,
                          &group.platform, &group.market,     &group.locale};
  int column = 0;
  for (std::string* text : texts) row.lenient_text_into(column++, *text);
  group.title = trimmed_nonempty(row.lenient_optional_text(6));
  read_json_object_text(row.lenient_text_view(7).value_or(std::string_view()), group.metadata);
  row.lenient_text_into(8, group.created_at);
  row.lenient_text_into(9, group.updated_at);
}

BrandWorkspaceProductAssetGroup asset_group_from_row(const SqliteStatement& row) {
  BrandWorkspaceProductAssetGroup group;
  read_asset_group_row(row, group);
  return group;
}

Result<bool> product_exists(SqliteConnection& db, std::string_view product_id) {
  ZARVO_TRY_ASSIGN(auto query, BorrowedStatement::borrow(db, "SELECT id FROM product_records WHERE id = ?1"));
  query->bind(1, product_id);
  return query->step();
}

Result<std::vector<BrandWorkspaceSku>> list_product_skus(SqliteConnection& db, std::string_view product_id) {
  return select_rows<BrandWorkspaceSku>(
      db,
      "SELECT " + std::string(kSkuColumns) +
          " FROM product_skus WHERE product_id = ?1 ORDER BY updated_at DESC, name ASC",
      product_id, sku_from_row);
}

Result<BrandWorkspaceSku> upsert_sku(SqliteConnection& db, AppState& state, std::string_view product_id,
                                     const SkuMutationInput& input) {
  if (is_blank(input.name)) return Error{"SKU 名称不能为空"};
  ZARVO_TRY_ASSIGN(auto savepoint, SqliteSavepoint::begin(db));
  ZARVO_TRY_ASSIGN(std::string id, save_sku_row(db, state, product_id, input));
  ZARVO_TRY_STATUS(savepoint.commit());
  return load_sku(db, id);
}

Result<BrandWorkspaceProductBundle> upsert_product(SqliteConnection& db, AppState& state,
                                                   const ProductMutationInput& input) {
  std::string name = trim_text(input.name);
  if (name.empty()) return Error{"商品名称不能为空"};
  ZARVO_TRY_ASSIGN(auto savepoint, SqliteSavepoint::begin(db));
  {
    ZARVO_TRY_ASSIGN(auto brand, BorrowedStatement::borrow(db, "SELECT id FROM brand_records WHERE id = ?1"));
    brand->bind(1, kPrimaryBrandId);
    ZARVO_TRY_ASSIGN(bool found, brand->step());
    if (!found) return Error{"品牌不存在"};
  }
  std::string id = input.id ? *input.id : timestamped_id("product");
  std::string now = now_millis_text();
  ZARVO_TRY_ASSIGN(std::string created_at, stored_created_at(db, "product_records", id, now));
  std::string metadata = input.metadata ? metadata_to_json_text(*input.metadata) : "{}";
  ZARVO_TRY_ASSIGN(auto upsert,
                   BorrowedStatement::borrow(
                       db, "INSERT INTO product_records (" + std::string(kProductColumns) +
                               ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(id) DO UPDATE SET brand_id = "
                               "excluded.brand_id, name = excluded.name, description = excluded.description, "
                               "metadata_json = excluded.metadata_json, updated_at = excluded.updated_at"));
  upsert->bind(1, id).bind(2, kPrimaryBrandId).bind(3, name).bind(4, trimmed_nonempty(input.description));
  upsert->bind(5, metadata).bind(6, created_at).bind(7, now);
  ZARVO_TRY_STATUS(upsert->run());
  if (input.images) ZARVO_TRY_STATUS(replace_asset_refs(db, state, "product", id, *input.images));
  if (input.skus) ZARVO_TRY_STATUS(reconcile_skus(db, state, id, *input.skus));
  ZARVO_TRY_STATUS(savepoint.commit());
  return load_product_bundle(db, id);
}

Result<BrandWorkspaceProductBundle> upsert_product_detail_page(SqliteConnection& db, AppState& state,
                                                               const ProductDetailPageMutationInput& input) {
  std::string product_id = trim_text(input.product_id);
  if (product_id.empty()) return Error{"缺少商品 id"};
  ZARVO_TRY_ASSIGN(bool known, product_exists(db, product_id));
  if (!known) return Error{"商品不存在"};
  std::string platform = trim_text(input.platform);
  if (platform.empty()) return Error{"缺少电商平台"};
  std::string market = trim_text(input.market.value_or(""));
  std::string locale = trim_text(input.locale.value_or(""));
  std::optional<std::string> id = trimmed_nonempty(input.id);
  std::optional<std::string> title = trimmed_nonempty(input.title);
  std::string now = now_millis_text();
  ZARVO_TRY_ASSIGN(auto savepoint, SqliteSavepoint::begin(db));
  std::optional<std::string> page_id;
  if (id) {
    ZARVO_TRY_ASSIGN(auto query,
                     BorrowedStatement::borrow(db, "SELECT created_at FROM product_detail_pages WHERE id = ?1"));
    query->bind(1, *id);
    ZARVO_TRY_ASSIGN(bool row, query->step());
    if (row) {
      ZARVO_TRY_ASSIGN(auto update, BorrowedStatement::borrow(
                                        db,
                                        "UPDATE product_detail_pages SET product_id = ?2, platform = ?3, market = "
                                        "?4, locale = ?5, title = ?6, updated_at = ?7 WHERE id = ?1"));
      update->bind(1, *id)
          .bind(2, product_id)
          .bind(3, platform)
          .bind(4, market)
          .bind(5, locale)
          .bind(6, title)
          .bind(7, now);
      ZARVO_TRY_STATUS(update->run());
      page_id = *id;
    }
  }
  if (!page_id) {
    ZARVO_TRY_ASSIGN(auto natural,
                     BorrowedStatement::borrow(db,
                                               "SELECT id, created_at FROM product_detail_pages WHERE product_id "
                                               "= ?1 AND platform = ?2 AND market = ?3 AND locale = ?4"));
    natural->bind(1, product_id).bind(2, platform).bind(3, market).bind(4, locale);
    ZARVO_TRY_ASSIGN(bool found, natural->step());
    // A page already holding this product, platform, market and locale keeps
    // its id, and the images are filed under that page, never under an id no
    // page carries.
    std::string chosen = found ? natural->lenient_text(0) : (id ? *id : timestamped_id("detail_page"));
    std::string created_at = found ? natural->lenient_text(1) : now;
    ZARVO_TRY_ASSIGN(auto insert,
                     BorrowedStatement::borrow(
                         db, "INSERT INTO product_detail_pages (" + std::string(kDetailPageColumns) +
                                 ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(product_id, platform, market, "
                                 "locale) DO UPDATE SET title = excluded.title, updated_at = excluded.updated_at"));
    insert->bind(1, chosen).bind(2, product_id).bind(3, platform).bind(4, market).bind(5, locale).bind(6, title);
    insert->bind(7, created_at).bind(8, now);
    ZARVO_TRY_STATUS(insert->run());
    page_id = chosen;
  }
  if (input.images) ZARVO_TRY_STATUS(replace_asset_refs(db, state, "product_detail_page", *page_id, *input.images));
  ZARVO_TRY_STATUS(savepoint.commit());
  return load_product_bundle(db, product_id);
}

Result<BrandWorkspaceProductBundle> upsert_product_asset_group(SqliteConnection& db, AppState& state,
                                                               const ProductAssetGroupMutationInput& input) {
  std::string product_id = trim_text(input.product_id);
  if (product_id.empty()) return Error{"缺少商品 id"};
  ZARVO_TRY_ASSIGN(bool known, product_exists(db, product_id));
  if (!known) return Error{"商品不存在"};
  std::string content_type = trim_text(input.content_type);
  if (content_type.empty()) return Error{"缺少素材类型"};
  std::string platform = trim_text(input.platform.value_or(""));
  std::string market = trim_text(input.market.value_or(""));
  std::string locale = trim_text(input.locale.value_or(""));
  std::string title = trim_text(input.title.value_or(""));
  std::string metadata = input.metadata ? metadata_to_json_text(*input.metadata) : "{}";
  std::optional<std::string> id = trimmed_nonempty(input.id);
  std::string now = now_millis_text();
  ZARVO_TRY_ASSIGN(auto savepoint, SqliteSavepoint::begin(db));
  std::optional<std::string> group_id;
  if (id) {
    ZARVO_TRY_ASSIGN(auto query, BorrowedStatement::borrow(db, "SELECT id FROM product_asset_groups WHERE id = ?1"));
    query->bind(1, *id);
    ZARVO_TRY_ASSIGN(bool row, query->step());
    if (row) {
      ZARVO_TRY_ASSIGN(auto update,
                       BorrowedStatement::borrow(db,
                                                 "UPDATE product_asset_groups SET product_id = ?2, content_type = "
                                                 "?3, platform = ?4, market = ?5, locale = ?6, title = ?7, "
                                                 "metadata_json = ?8, updated_at = ?9 WHERE id = ?1"));
      update->bind(1, *id).bind(2, product_id).bind(3, content_type).bind(4, platform).bind(5, market);
      update->bind(6, locale).bind(7, title).bind(8, metadata).bind(9, now);
      ZARVO_TRY_STATUS(update->run());
      group_id = *id;
    }
  }
  if (!group_id) {
    ZARVO_TRY_ASSIGN(auto natural, BorrowedStatement::borrow(
                                       db,
                                       "SELECT id, created_at FROM product_asset_groups WHERE product_id = ?1 AND "
                                       "content_type = ?2 AND platform = ?3 AND market = ?4 AND locale = ?5 AND "
                                       "title = ?6"));
    natural->bind(1, product_id).bind(2, content_type).bind(3, platform).bind(4, market).bind(5, locale).bind(6, title);
    ZARVO_TRY_ASSIGN(bool found, natural->step());
    std::string chosen = found ? natural->lenient_text(0) : (id ? *id : timestamped_id("product_asset_group"));
    std::string created_at = found ? natural->lenient_text(1) : now;
    ZARVO_TRY_ASSIGN(auto insert, BorrowedStatement::borrow(
                                      db, "INSERT INTO product_asset_groups (" + std::string(kAssetGroupColumns) +
                                              ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) ON "
                                              "CONFLICT(product_id, content_type, platform, market, locale, title) DO "
                                              "UPDATE SET metadata_json = excluded.metadata_json, updated_at = "
                                              "excluded.updated_at"));
    insert->bind(1, chosen).bind(2, product_id).bind(3, content_type).bind(4, platform).bind(5, market);
    insert->bind(6, locale).bind(7, title).bind(8, metadata).bind(9, created_at).bind(10, now);
    ZARVO_TRY_STATUS(insert->run());
    group_id = chosen;
  }
  const auto& images = input.assets ? input.assets : input.images;
  if (images) ZARVO_TRY_STATUS(replace_asset_refs(db, state, "product_asset_group", *group_id, *images));
  ZARVO_TRY_STATUS(savepoint.commit());
  return load_product_bundle(db, product_id);
}

std::string first_text_among_keys(const Json& value, const std::vector<std::string_view>& keys) {
  if (!value.is_object()) return {};
  for (std::string_view key : keys) {
    auto it = value.find(std::string(key));
    if (it == value.end()) continue;
    if (it->is_string()) {
      std::string text = trim_text(it->get_ref<const std::string&>());
      if (!text.empty()) return text;
    } else if (it->is_array()) {
      std::vector<std::string> parts;
      for (const auto& item : *it)
        if (item.is_string())
          if (std::string text = trim_text(item.get_ref<const std::string&>()); !text.empty()) parts.push_back(text);
      if (!parts.empty()) return join_texts(parts, ", ");
    }
  }
  return {};
}

}  // namespace zarvo
