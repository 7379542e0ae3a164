// The brand workspace's catalogue channels.
#include "commands/brand_workspace/brand_workspace_channels.h"

#include "commands/brand_workspace/brand_initialization_analysis.h"
#include "commands/brand_workspace/creator_planning.h"
#include "commands/brand_workspace/draft_confirmation.h"
#include "commerce/brand_ai_index.h"
#include "commerce/brand_saves.h"
#include "commerce/commerce_input_records.h"
#include "commerce/initialization_drafts.h"
#include "commerce/product_bundles.h"
#include "commerce/product_saves.h"
#include "commerce/video_creators.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "json/json_prewritten.h"

namespace zarvo {

namespace {

// Names and titles are refused past their bound before anything is saved.
Status name_bound(const std::string& text, std::string_view field) { return check_text_bound(trim_view(text), field); }

Status name_bound(const std::optional<std::string>& text, std::string_view field) {
  return text ? name_bound(*text, field) : Status{};
}

Status image_name_bounds(const std::optional<std::vector<AssetMutationInput>>& images) {
  if (images)
    for (const AssetMutationInput& image : *images) ZARVO_TRY_STATUS(name_bound(image.name, "图片名称"));
  return {};
}

Status input_bounds(const BrandMutationInput& in) {
  ZARVO_TRY_STATUS(name_bound(in.name, "品牌名称"));
  return image_name_bounds(in.images);
}

Status input_bounds(const SkuMutationInput& in) {
  ZARVO_TRY_STATUS(name_bound(in.name, "SKU 名称"));
  return image_name_bounds(in.images);
}

Status input_bounds(const ProductMutationInput& in) {
  ZARVO_TRY_STATUS(name_bound(in.name, "商品名称"));
  if (in.skus)
    for (const SkuMutationInput& sku : *in.skus) ZARVO_TRY_STATUS(input_bounds(sku));
  return image_name_bounds(in.images);
}

Status input_bounds(const ProductDetailPageMutationInput& in) {
  ZARVO_TRY_STATUS(name_bound(in.title, "详情页标题"));
  return image_name_bounds(in.images);
}

Status input_bounds(const ProductAssetGroupMutationInput& in) {
  ZARVO_TRY_STATUS(name_bound(in.title, "素材组标题"));
  ZARVO_TRY_STATUS(image_name_bounds(in.assets));
  return image_name_bounds(in.images);
}

Status input_bounds(const ProductVideoCreatorMutationInput& in) {
  ZARVO_TRY_STATUS(name_bound(in.name, "达人名称"));
  return image_name_bounds(in.images);
}

// Open, read the record, then the save and the index work it needs as one
// write (`save_with_ai_index`).
template <class Input, class Save>
Result<Json> save_and_rebuild(AppState& state, const Json& payload, Save save) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_brand_workspace(state));
  ZARVO_TRY_ASSIGN(Input input, read_record_value<Input>(payload));
  ZARVO_TRY_STATUS(input_bounds(input));
  return save_with_ai_index(db, state, [&](SqliteConnection& open) { return save(open, input); });
}

}  // namespace

Result<Json> brand_workspace_list(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_brand_workspace(state));
  return brand_list_answer(db);
}

Result<Json> brand_workspace_get(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_brand_workspace(state));
  ZARVO_TRY_ASSIGN(auto brand, load_brand_record(db, kPrimaryBrandId));
  ZARVO_TRY_ASSIGN(auto text, read_brand_bundle_text(db, std::move(brand)));
  return Json{{"success", true}, {"brand", prewritten_json_of_bytes(std::move(text.bundle))}};
}

Result<Json> brand_workspace_brand_upsert(AppState& state, const Json& payload) {
  return save_and_rebuild<BrandMutationInput>(
      state, payload, [&](SqliteConnection& db, const BrandMutationInput& input) -> Result<BrandWorkspaceSave> {
        ZARVO_TRY_ASSIGN(auto brand, upsert_brand(db, state, input));
        return BrandWorkspaceSave{Json{{"success", true}, {"brand", serialize_brand_workspace_brand(brand)}}, {}};
      });
}

Result<Json> brand_workspace_product_upsert(AppState& state, const Json& payload) {
  return save_and_rebuild<ProductMutationInput>(state, payload,
                                                [&](SqliteConnection& db, const ProductMutationInput& input) {
                                                  return product_bundle_save(upsert_product(db, state, input));
                                                });
}

Result<Json> brand_workspace_sku_upsert(AppState& state, const Json& payload) {
  return save_and_rebuild<SkuMutationInput>(
      state, payload, [&](SqliteConnection& db, const SkuMutationInput& input) -> Result<BrandWorkspaceSave> {
        std::string product_id = trim_text(input.product_id.value_or(""));
        if (product_id.empty()) return Error{"缺少商品 id"};
        ZARVO_TRY_ASSIGN(auto sku, upsert_sku(db, state, product_id, input));
        std::string owner = sku.product_id;
        return BrandWorkspaceSave{Json{{"success", true}, {"sku", serialize_brand_workspace_sku(sku)}},
                                  product_index_change(std::move(owner))};
      });
}

Result<Json> brand_workspace_detail_page_upsert(AppState& state, const Json& payload) {
  return save_and_rebuild<ProductDetailPageMutationInput>(
      state, payload, [&](SqliteConnection& db, const ProductDetailPageMutationInput& input) {
        return product_bundle_save(upsert_product_detail_page(db, state, input));
      });
}

Result<Json> brand_workspace_asset_group_upsert(AppState& state, const Json& payload) {
  return save_and_rebuild<ProductAssetGroupMutationInput>(
      state, payload, [&](SqliteConnection& db, const ProductAssetGroupMutationInput& input) {
        return product_bundle_save(upsert_product_asset_group(db, state, input));
      });
}

Result<Json> brand_workspace_rebuild_ai_index(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_brand_workspace(state));
  return save_with_ai_index(db, state, [](SqliteConnection&) -> Result<BrandWorkspaceSave> {
    return BrandWorkspaceSave{Json{{"success", true}}, {}};
  });
}

Result<Json> brand_workspace_draft_get(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(auto draft, load_initialization_draft(state));
  return Json{{"success", true}, {"draft", draft ? *draft : Json(nullptr)}};
}

Result<Json> brand_workspace_draft_submit(AppState& state, const Json& payload) {
  return submit_initialization_draft(state, payload);
}

Result<Json> brand_workspace_draft_discard(AppState& state, const Json&) { return discard_initialization_draft(state); }

Result<Json> brand_workspace_draft_confirm(AppState& state, const Json&) {
  return confirm_initialization_draft(state, true);
}

Result<Json> brand_workspace_draft_analyze(AppState& state, const Json&) { return analyze_initialization_draft(state); }

Result<Json> brand_workspace_creators_list(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_brand_workspace(state));
  ZARVO_TRY_ASSIGN(auto creators, list_video_creators(db));
  Json list = Json::array();
  for (const auto& creator : creators) list.push_back(serialize_product_video_creator(creator));
  return Json{{"success", true}, {"creators", list}};
}

Result<Json> brand_workspace_creator_plan(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_brand_workspace(state));
  ZARVO_TRY_ASSIGN(auto input, read_record_value<ProductVideoCreatorPlanInput>(payload));
  return generate_creator_persona(state, input);
}

Result<Json> brand_workspace_creator_character_sheet(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_brand_workspace(state));
  ZARVO_TRY_ASSIGN(auto input, read_record_value<ProductVideoCreatorCharacterSheetInput>(payload));
  return generate_creator_character_sheet(state, input);
}

Result<Json> brand_workspace_creator_generate(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_brand_workspace(state));
  ZARVO_TRY_ASSIGN(auto input, read_record_value<ProductVideoCreatorMutationInput>(payload));
  ZARVO_TRY_STATUS(input_bounds(input));
  ZARVO_TRY_ASSIGN(auto write, SqliteTransaction::begin(db));
  ZARVO_TRY_ASSIGN(auto creator, upsert_video_creator(db, state, input));
  ZARVO_TRY_STATUS(write.commit());
  return Json{{"success", true}, {"creator", serialize_product_video_creator(creator)}};
}

Result<Json> brand_workspace_creator_delete(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_brand_workspace(state));
  ZARVO_TRY_ASSIGN(auto input, read_record_value<ProductVideoCreatorDeleteInput>(payload));
  ZARVO_TRY_ASSIGN(auto write, SqliteTransaction::begin(db));
  ZARVO_TRY_STATUS(delete_video_creator(db, input.id));
  ZARVO_TRY_STATUS(write.commit());
  return Json{{"success", true}};
}

}  // namespace zarvo
