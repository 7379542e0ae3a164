// The five families of the "manuscripts:" router, asked in this order: the
// tree, the package scripts, the post bindings, the rich posts and the
// layouts. A "manuscripts:" name that none takes fails as unknown in the
// chain (dispatch.cpp) and never travels on.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/manuscripts/layout_channels.h"
#include "commands/manuscripts/manuscript_save.h"
#include "commands/manuscripts/package/package_script_channels.h"
#include "commands/manuscripts/post/post_channels.h"
#include "commands/manuscripts/richpost_channels.h"
#include "commands/manuscripts/tree/tree_channels.h"
#include "commands/manuscripts/write_proposals.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"manuscripts:"});

constexpr auto kPackageChannels = std::to_array<ChannelEntry>({
    {"manuscripts:get-package-state", manuscripts_get_package_state},
    {"manuscripts:get-package-script-state", manuscripts_get_package_script_state},
    {"manuscripts:update-package-script", manuscripts_update_package_script},
    {"manuscripts:confirm-package-script", manuscripts_confirm_package_script},
});

constexpr auto kPostChannels = std::to_array<ChannelEntry>({
    {"manuscripts:get-post-bindings", manuscripts_get_post_bindings},
    {"manuscripts:update-post-bindings", manuscripts_update_post_bindings},
    {"manuscripts:read-post-variant", manuscripts_read_post_variant},
    {"manuscripts:save-post-variant", manuscripts_save_post_variant},
});

constexpr auto kRichpostChannels = std::to_array<ChannelEntry>({
    {"manuscripts:generate-richpost-page-plan", manuscripts_generate_richpost_page_plan},
    {"manuscripts:apply-richpost-page-plan", manuscripts_apply_richpost_page_plan},
    {"manuscripts:render-richpost-pages", manuscripts_render_richpost_pages},
    {"manuscripts:pick-richpost-export-path", manuscripts_pick_richpost_export_path},
    {"manuscripts:save-richpost-export-archive", manuscripts_save_richpost_export_archive},
    {"manuscripts:save-richpost-export-image", manuscripts_save_richpost_export_image},
    {"manuscripts:save-richpost-card-preview", manuscripts_save_richpost_card_preview},
});

constexpr auto kLayoutChannels = std::to_array<ChannelEntry>({
    {"manuscripts:get-layout", manuscripts_get_layout},
    {"manuscripts:save-layout", manuscripts_save_layout},
});

constexpr auto kTreeChannels = std::to_array<ChannelEntry>({
    {"manuscripts:list", manuscripts_list},
    {"manuscripts:read", manuscripts_read},
    {"manuscripts:save", manuscripts_save},
    {"manuscripts:move", move_manuscript},
    {"manuscripts:delete", manuscripts_delete},
    {"manuscripts:rename", rename_manuscript},
    {"manuscripts:create-file", manuscripts_create_file},
    {"manuscripts:create-folder", manuscripts_create_folder},
    {"manuscripts:get-write-proposal", manuscripts_get_write_proposal},
    {"manuscripts:upgrade-to-package", manuscripts_upgrade_to_package},
    {"manuscripts:accept-write-proposal", manuscripts_accept_write_proposal},
    {"manuscripts:reject-write-proposal", manuscripts_reject_write_proposal},
});

}  // namespace

constinit const ChannelFamily kManuscriptsFamily{"handle_manuscripts_tree_channel", kNameRules, kTreeChannels};
constinit const ChannelFamily kManuscriptsPackageFamily{"handle_manuscripts_package_channel", kNameRules,
                                                        kPackageChannels};
constinit const ChannelFamily kManuscriptsPostFamily{"handle_manuscripts_post_channel", kNameRules, kPostChannels};
constinit const ChannelFamily kManuscriptsRichpostFamily{"handle_manuscripts_richpost_channel", kNameRules,
                                                         kRichpostChannels};
constinit const ChannelFamily kManuscriptsLayoutFamily{"handle_manuscripts_layout_channel", kNameRules,
                                                       kLayoutChannels};

}  // namespace zarvo
