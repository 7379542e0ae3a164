// Brand initialization draft confirmation.
#include "commands/brand_workspace/draft_confirmation.h"

#include <sys/stat.h>

#include "commerce/brand_ai_index.h"
#include "commerce/brand_saves.h"
#include "commerce/commerce_database.h"
#include "commerce/commerce_input_records.h"
#include "commerce/initialization_drafts.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "skills/skill_catalog_turn.h"
#include "torvane/torvane_profile.h"
#include "workspace/spaces_list.h"

namespace zarvo {

namespace {

Json member_or_null(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? Json(nullptr) : *it;
}

// Whether two held folders are the same folder on disk.
bool same_folder(const HeldFolder& a, const HeldFolder& b) {
  struct stat first {
  }, second{};
  return ::fstat(a.fd(), &first) == 0 && ::fstat(b.fd(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

Result<Json> confirm_initialization_draft(AppState& state, bool send_event) {
  // The commerce folder of the space the draft is read from, held: once the
  // new space is made, the draft's earlier files are removed beneath it, so
  // a folder on the way exchanged for a link meanwhile leads nowhere else.
  ZARVO_TRY_ASSIGN(HeldFolder old_commerce, held_commerce_folder(state));
  ZARVO_TRY_STATUS(refuse_links_in_draft_place(old_commerce));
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
  std::optional<SkillCatalogTurn> turn;
  turn.emplace();  // the space made is entered, as "spaces:create" enters it
  ZARVO_TRY_ASSIGN(Json space, create_space(state, name, send_event));
  turn.reset();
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
  // The confirmed draft lives in the new space; the one it was read from
  // goes (it stays when the new space's commerce folder cannot be held).
  if (auto current = held_commerce_folder(state); current.ok() && !same_folder(*current, old_commerce))
    (void)remove_initialization_draft_files(old_commerce);
  return Json{{"success", true},
              {"space", member_or_null(space, "space")},
              {"activeSpaceId", member_or_null(space, "activeSpaceId")},
              {"brand", record_to_value(stored)},
              {"draft", confirmed},
              {"brandProfile", profile}};
}

}  // namespace zarvo
