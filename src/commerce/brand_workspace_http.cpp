// The brand workspace's daemon routes.
#include "commerce/brand_workspace_http.h"

#include "commerce/brand_ai_index.h"
#include "commerce/brand_saves.h"
#include <atomic>

#include "commerce/capture_input_records.h"
#include "commerce/initialization_drafts.h"
#include "commerce/product_capture.h"
#include "commerce/commerce_input_records.h"
#include "commerce/product_bundles.h"
#include "commerce/product_saves.h"
#include "events/event_sink.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

std::atomic<BrandDraftAction> installed_analyze{nullptr};
std::atomic<BrandDraftAction> installed_confirm{nullptr};

using Through = const DaemonChannelCall*;

Json not_found(const std::string& path) {
  return Json{{"success", false}, {"error", "Brand workspace route not found"}, {"path", path}};
}

Result<Json> list_answer(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_brand_workspace(state));
  return brand_list_answer(db);
}

// The route's body read by the route's reader (its texts for a body it
// cannot read), then, through the daemon, the route's channel with the body
// as its payload; without that road, the save itself.
template <class Input, class Reader, class Save>
Result<Json> post_save(AppState& state, const std::string& body, Reader reader, Save save, const Through& through,
                       std::string_view channel) {
  if (through) {
    ZARVO_TRY_STATUS(reader(body));
    ZARVO_TRY_ASSIGN(Json payload, read_json_text_as<Json>(body));
    return (*through)(channel, payload);
  }
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_brand_workspace(state));
  ZARVO_TRY_ASSIGN(Input input, reader(body));
  return save_with_ai_index(db, state, [&](SqliteConnection& open) { return save(open, input); });
}

Json product_get_answer(const BrandWorkspaceProductBundle& bundle) {
  return Json{{"success", true}, {"product", serialize_product_bundle(bundle)}};
}

Result<Json> route_post(const std::string& path, AppState& state, const std::string& body, Through through) {
  if (path == "brand-workspace/brands")
    return post_save<BrandMutationInput>(
        state, body, read_brand_input,
        [&](SqliteConnection& db, const BrandMutationInput& input) -> Result<BrandWorkspaceSave> {
          ZARVO_TRY_ASSIGN(auto brand, upsert_brand(db, state, input));
          return BrandWorkspaceSave{Json{{"success", true}, {"brand", serialize_brand_workspace_brand(brand)}}, {}};
        },
        through, "brand-workspace:brand:upsert");
  if (path == "brand-workspace/products")
    return post_save<ProductMutationInput>(
        state, body, read_product_input,
        [&](SqliteConnection& db, const ProductMutationInput& input) {
          return product_bundle_save(upsert_product(db, state, input));
        },
        through, "brand-workspace:product:upsert");
  if (path == "brand-workspace/skus")
    return post_save<SkuMutationInput>(
        state, body, read_sku_input,
        [&](SqliteConnection& db, const SkuMutationInput& input) -> Result<BrandWorkspaceSave> {
          std::string product_id = trim_text(input.product_id.value_or(""));
          if (product_id.empty()) return Error{"缺少商品 id"};
          ZARVO_TRY_ASSIGN(auto sku, upsert_sku(db, state, product_id, input));
          std::string owner = sku.product_id;
          return BrandWorkspaceSave{Json{{"success", true}, {"sku", serialize_brand_workspace_sku(sku)}},
                                    product_index_change(std::move(owner))};
        },
        through, "brand-workspace:sku:upsert");
  if (path == "brand-workspace/product-detail-pages")
    return post_save<ProductDetailPageMutationInput>(
        state, body, read_product_detail_page_input,
        [&](SqliteConnection& db, const ProductDetailPageMutationInput& input) {
          return product_bundle_save(upsert_product_detail_page(db, state, input));
        },
        through, "brand-workspace:product-detail-page:upsert");
  if (path == "brand-workspace/product-asset-groups")
    return post_save<ProductAssetGroupMutationInput>(
        state, body, read_product_asset_group_input,
        [&](SqliteConnection& db, const ProductAssetGroupMutationInput& input) {
          return product_bundle_save(upsert_product_asset_group(db, state, input));
        },
        through, "brand-workspace:product-asset-group:upsert");
  if (path == "brand-workspace/product-captures") {
    ZARVO_TRY_ASSIGN(SqliteConnection db, open_brand_workspace(state));
    ZARVO_TRY_ASSIGN(ProductCaptureRequest request, read_product_capture_request(body));
    Json summary = capture_summary(request);
    ZARVO_TRY_ASSIGN(Json saved,
                     save_with_ai_index(db, state, [&](SqliteConnection& open) -> Result<BrandWorkspaceSave> {
                       ZARVO_TRY_ASSIGN(auto bundle, save_product_capture(open, state, std::move(request)));
                       return BrandWorkspaceSave{Json{{"success", true},
                                                      {"brand", serialize_brand_bundle(bundle)},
                                                      {"capture", summary}},
                                                 {}};
                     }));
    // An open 品牌 view reads its captures again.
    emit_event("brand-workspace:changed", Json{{"stage", "capture"}});
    return saved;
  }
  if (path == "brand-workspace/initialization-draft") {
    ZARVO_TRY_ASSIGN(Json payload, read_json_text_as<Json>(body));
    if (through) return (*through)("brand-workspace:initialization-draft:submit", payload);
    return submit_initialization_draft(state, payload);
  }
  // The draft's steps, through the daemon, are their channels; the
  // confirmation's is the user's alone.
  if (through) {
    for (std::string_view step : {"discard", "analyze", "confirm"})
      if (path == "brand-workspace/initialization-draft/" + std::string(step))
        return (*through)("brand-workspace:initialization-draft:" + std::string(step), Json::object());
  }
  if (path == "brand-workspace/initialization-draft/discard") return discard_initialization_draft(state);
  if (path == "brand-workspace/initialization-draft/analyze") {
    BrandDraftAction analyze = installed_analyze.load();
    if (!analyze) return Error{"brand initialization analysis not available"};
    return analyze(state);
  }
  if (path == "brand-workspace/initialization-draft/confirm") {
    BrandDraftAction confirm = installed_confirm.load();
    if (!confirm) return Error{"brand initialization confirmation not available"};
    return confirm(state);
  }
  return not_found(path);
}

Result<Json> route_get(const std::string& path, AppState& state, Through through) {
  if (through) {
    if (path == "brand-workspace/brands" || path == "brand-workspace")
      return (*through)("brand-workspace:list", Json::object());
    if (path.starts_with("brand-workspace/brands/")) return (*through)("brand-workspace:get", Json::object());
    if (path == "brand-workspace/initialization-draft")
      return (*through)("brand-workspace:initialization-draft:get", Json::object());
  }
  if (path == "brand-workspace/brands" || path == "brand-workspace") return list_answer(state);
  if (path.starts_with("brand-workspace/brands/")) {
    ZARVO_TRY_ASSIGN(SqliteConnection db, open_brand_workspace(state));
    ZARVO_TRY_ASSIGN(auto brand, load_brand_record(db, kPrimaryBrandId));
    ZARVO_TRY_ASSIGN(auto bundle, list_brand_product_bundles(db, std::move(brand)));
    return Json{{"success", true}, {"brand", serialize_brand_bundle(bundle)}};
  }
  if (path.starts_with("brand-workspace/products/")) {
    ZARVO_TRY_ASSIGN(SqliteConnection db, open_brand_workspace(state));
    std::string_view id = trim_view(std::string_view(path).substr(25));
    while (id.starts_with('/')) id.remove_prefix(1);
    while (id.ends_with('/')) id.remove_suffix(1);
    if (id.empty()) return Error{"缺少商品 id"};
    ZARVO_TRY_ASSIGN(auto bundle, load_product_bundle(db, id));
    return product_get_answer(bundle);
  }
  if (path == "brand-workspace/initialization-draft") {
    ZARVO_TRY_ASSIGN(auto draft, load_initialization_draft(state));
    return Json{{"success", true}, {"draft", draft ? *draft : Json(nullptr)}};
  }
  return not_found(path);
}

}  // namespace

void install_brand_draft_actions(BrandDraftActions actions) {
  installed_analyze.store(actions.analyze);
  installed_confirm.store(actions.confirm);
}

Result<Json> route_brand_workspace_http(const std::string& method, const std::string& path, AppState& state,
                                        const std::string& body, const DaemonChannelCall* through) {
  if (method == "POST") return route_post(path, state, body, through);
  if (method == "GET") return route_get(path, state, through);
  return not_found(path);
}

Result<DaemonRouteReply> serve_brand_workspace_http(AppState& state, const std::string& method,
                                                    const std::string& sub_path, const std::string& body,
                                                    const DaemonChannelCall* through) {
  std::string_view path = sub_path;
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  ZARVO_TRY_ASSIGN(Json answer, route_brand_workspace_http(method, std::string(path), state, body, through));
  auto success = answer.find("success");
  if (success != answer.end() && success->is_boolean() && !success->get<bool>())
    return DaemonRouteReply{404, "Not Found", std::move(answer)};
  return DaemonRouteReply{200, "OK", std::move(answer)};
}

}  // namespace zarvo
