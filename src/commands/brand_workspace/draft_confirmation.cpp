// Brand initialization draft confirmation.
#include "commands/brand_workspace/draft_confirmation.h"

#include <filesystem>
#include <system_error>

#include "commerce/brand_ai_index.h"
#include "commerce/brand_saves.h"
#include "commerce/commerce_input_records.h"
#include "commerce/initialization_drafts.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "torvane/torvane_profile.h"
#include "workspace/spaces_list.h"

namespace fs = std::filesystem;

namespace zarvo {

namespace {


Json member_or_null(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? Json(nullptr) : *it;
}

}  // namespace

Result<Json> confirm_initialization_draft(AppState& state, bool send_event) {
  auto old_path = initialization_draft_path(state);
  auto old_marker = initialization_draft_marker_path(state);
  ZARVO_TRY_ASSIGN(auto loaded, load_initialization_draft(state));
  if (!loaded) return Error{"还没有收到店铺资料"};
  Json draft = std::move(*loaded);
  if (!draft.is_object() || !draft.contains("brand")) return Error{"草稿缺少品牌资料"};
  const Json brand = draft["brand"];
  const Json analysis = member_or_null(draft, "analysis");
  std::string name = json_non_empty_string(analysis, "brandName")
                         .value_or(json_non_empty_string(brand, "name").value_or(std::string(kUnnamedBrandName)));
  std::optional<std::string> description = json_non_empty_string(analysis, "brandDescription");
  if (!description) description = json_non_empty_string(analysis, "positioning");
  if (!description) description = json_non_empty_string(brand, "description");
  auto id = json_non_empty_string(brand, "id");
  Json images = brand.is_object() && brand.contains("images") ? brand["images"] : Json::array();
  Json save{{"id", id ? Json(*id) : Json(nullptr)},
            {"name", name},
            {"description", description ? Json(*description) : Json(nullptr)},
            {"images", images}};
  // The brand is read before the space is made: a malformed draft makes none.
  ZARVO_TRY_ASSIGN(BrandMutationInput input, read_record_value<BrandMutationInput>(save));
  ZARVO_TRY_ASSIGN(Json space, create_space(state, name, send_event));
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_brand_workspace(state));
  BrandWorkspaceBrand stored;
  Json profile;
  ZARVO_TRY_STATUS(save_with_ai_index(db, state, [&](SqliteConnection& open) -> Result<BrandWorkspaceSave> {
    ZARVO_TRY_ASSIGN(stored, upsert_brand(open, state, input));
    ZARVO_TRY_ASSIGN(profile,
                     update_torvane_profile_doc(state, "brand_profile", build_brand_profile_document(draft, analysis)));
    return BrandWorkspaceSave{Json(nullptr), {}};
  }));
  Json confirmed = draft;
  confirmed["status"] = "brand_created";
  confirmed["confirmedAt"] = now_millis_text();
  confirmed["createdSpace"] = member_or_null(space, "space");
  confirmed["activeSpaceId"] = member_or_null(space, "activeSpaceId");
  confirmed["createdBrand"] = record_to_value(stored);
  confirmed["brandProfilePath"] = member_or_null(profile, "path");
  ZARVO_TRY_STATUS(save_initialization_draft(state, confirmed));
  std::error_code ignored;
  if (old_path.ok()) {
    auto current = initialization_draft_path(state);
    if (current.ok() && *current != *old_path && fs::exists(*old_path, ignored)) fs::remove(*old_path, ignored);
  }
  if (old_marker.ok() && fs::exists(*old_marker, ignored)) fs::remove(*old_marker, ignored);
  return Json{{"success", true},
              {"space", member_or_null(space, "space")},
              {"activeSpaceId", member_or_null(space, "activeSpaceId")},
              {"brand", record_to_value(stored)},
              {"draft", confirmed},
              {"brandProfile", profile}};
}

}  // namespace zarvo
