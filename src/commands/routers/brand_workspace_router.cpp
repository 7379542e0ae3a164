// The brand workspace channels: every "brand-workspace:" name the table
// lists, compared whole; any other name travels on down the chain.
#include <array>

#include "commands/brand_workspace/brand_workspace_channels.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "file_refs/file_confinement.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"brand-workspace:"});

// Every image of a payload ("images" and "assets" lists at any depth) whose
// "source", "url" or "path" names a local file.
Status confine_local_images(AppState& state, const Json& value) {
  if (value.is_array()) {
    for (const Json& item : value) ZARVO_TRY_STATUS(confine_local_images(state, item));
    return ok_status();
  }
  if (!value.is_object()) return ok_status();
  for (auto it = value.begin(); it != value.end(); ++it) {
    if ((it.key() == "images" || it.key() == "assets") && it->is_array()) {
      for (const Json& image : *it) {
        if (!image.is_object()) continue;
        for (const char* key : {"source", "url", "path"})
          if (auto text = image.find(key); text != image.end() && text->is_string())
            ZARVO_TRY_STATUS(confine_outside_caller_media(state, text->get_ref<const std::string&>()));
      }
    }
    ZARVO_TRY_STATUS(confine_local_images(state, *it));
  }
  return ok_status();
}

// A caller outside the window names only images of the workspace.
template <Result<Json> (*Body)(AppState&, const Json&)>
Result<Json> outside_images_confined(AppState& state, const Json& payload, ChannelCaller caller) {
  if (caller != ChannelCaller::Window) ZARVO_TRY_STATUS(confine_local_images(state, payload));
  return Body(state, payload);
}

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"brand-workspace:list", brand_workspace_list},
    {"brand-workspace:get", brand_workspace_get},
    {"brand-workspace:brand:upsert", nullptr, outside_images_confined<brand_workspace_brand_upsert>},
    {"brand-workspace:product:upsert", nullptr, outside_images_confined<brand_workspace_product_upsert>},
    {"brand-workspace:sku:upsert", nullptr, outside_images_confined<brand_workspace_sku_upsert>},
    {"brand-workspace:product-detail-page:upsert", nullptr,
     outside_images_confined<brand_workspace_detail_page_upsert>},
    {"brand-workspace:product-asset-group:upsert", nullptr,
     outside_images_confined<brand_workspace_asset_group_upsert>},
    {"brand-workspace:rebuild-ai-index", brand_workspace_rebuild_ai_index},
    {"brand-workspace:video-creators:list", brand_workspace_creators_list},
    {"brand-workspace:video-creator:plan", brand_workspace_creator_plan},
    {"brand-workspace:video-creator:character-sheet", brand_workspace_creator_character_sheet},
    {"brand-workspace:video-creator:generate", brand_workspace_creator_generate},
    {"brand-workspace:video-creator:delete", brand_workspace_creator_delete},
    {"brand-workspace:initialization-draft:get", brand_workspace_draft_get},
    {"brand-workspace:initialization-draft:submit", nullptr, outside_images_confined<brand_workspace_draft_submit>},
    {"brand-workspace:initialization-draft:discard", brand_workspace_draft_discard},
    {"brand-workspace:initialization-draft:analyze", brand_workspace_draft_analyze},
    {"brand-workspace:initialization-draft:confirm", brand_workspace_draft_confirm},
});

}  // namespace

constinit const ChannelFamily kBrandWorkspaceFamily{"handle_brand_workspace_channel", kNameRules, kChannels};

}  // namespace zarvo
