// The brand workspace's capture status.
#include "commerce/brand_capture_status.h"

#include "commerce/brand_saves.h"
#include "commerce/commerce_database.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

int64_t count_or_zero(SqliteConnection& db, std::string_view sql) {
  auto borrowed = BorrowedStatement::borrow(db, sql);
  if (!borrowed.ok()) return 0;
  SqliteStatement& query = **borrowed;
  query.bind(1, kPrimaryBrandId);
  auto row = query.step();
  if (!row.ok() || !*row) return 0;
  return query.lenient_integer(0);
}

}  // namespace

Result<Json> brand_workspace_capture_status(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_commerce_database(state));
  auto brand = load_brand_record(db, kPrimaryBrandId);
  int64_t products = count_or_zero(db, "SELECT COUNT(*) FROM product_records WHERE brand_id = ?1");
  int64_t brand_assets =
      count_or_zero(db, "SELECT COUNT(*) FROM asset_refs WHERE owner_type = 'brand' AND owner_id = ?1");
  std::string code;
  if (!brand.ok()) {
    code = products < 1 && brand_assets < 1 ? "brand_missing" : "brand_ready";
  } else {
    std::string name = trim_text(brand->name);
    bool named = !name.empty() && name != kUnnamedBrandName;
    code = products > 0 || brand_assets > 0 || named ? "brand_ready" : "brand_uninitialized";
  }
  bool requires_initialization = code != "brand_ready";
  return Json{{"statusCode", code},
              {"initialized", !requires_initialization},
              {"requiresInitialization", requires_initialization},
              {"primaryBrandId", kPrimaryBrandId},
              {"brand", brand.ok() ? record_to_value(*brand) : Json(nullptr)},
              {"counts", Json{{"products", products}, {"brandAssets", brand_assets}}},
              {"entrypoints",
               Json{{"uploadStorefrontImage", true},
                    {"pluginBind", true},
                    {"pluginCaptureActions",
                     Json::array({"save-product-assets", "bind-shopee-shop-brand", "save-shopee-shop-assets"})}}}};
}

}  // namespace zarvo
