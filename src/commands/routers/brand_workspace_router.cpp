// The brand workspace channels: every "brand-workspace:" name the table
// lists, compared whole; any other name travels on down the chain.
#include <array>

#include "commands/brand_workspace/brand_workspace_channels.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"brand-workspace:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"brand-workspace:list", brand_workspace_list},
    {"brand-workspace:get", brand_workspace_get},
    {"brand-workspace:brand:upsert", brand_workspace_brand_upsert},
    {"brand-workspace:product:upsert", brand_workspace_product_upsert},
    {"brand-workspace:sku:upsert", brand_workspace_sku_upsert},
    {"brand-workspace:product-detail-page:upsert", brand_workspace_detail_page_upsert},
    {"brand-workspace:product-asset-group:upsert", brand_workspace_asset_group_upsert},
    {"brand-workspace:rebuild-ai-index", brand_workspace_rebuild_ai_index},
    {"brand-workspace:video-creators:list", brand_workspace_creators_list},
    {"brand-workspace:video-creator:plan", brand_workspace_creator_plan},
    {"brand-workspace:video-creator:character-sheet", brand_workspace_creator_character_sheet},
    {"brand-workspace:video-creator:generate", brand_workspace_creator_generate},
    {"brand-workspace:video-creator:delete", brand_workspace_creator_delete},
    {"brand-workspace:initialization-draft:get", brand_workspace_draft_get},
    {"brand-workspace:initialization-draft:submit", brand_workspace_draft_submit},
    {"brand-workspace:initialization-draft:discard", brand_workspace_draft_discard},
    {"brand-workspace:initialization-draft:analyze", brand_workspace_draft_analyze},
    {"brand-workspace:initialization-draft:confirm", brand_workspace_draft_confirm},
});

}  // namespace

constinit const ChannelFamily kBrandWorkspaceFamily{"handle_brand_workspace_channel", kNameRules, kChannels};

}  // namespace zarvo
