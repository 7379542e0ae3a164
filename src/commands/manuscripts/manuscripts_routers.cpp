// The five families of the "manuscripts:" router, asked in this order: the
// tree, the package scripts, the post bindings, the rich posts and the
// layouts. A "manuscripts:" name that none takes fails as unknown in the
// chain (dispatch.cpp) and never travels on.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/manuscripts/richpost_channels.h"
#include "commands/manuscripts/tree/tree_channels.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"manuscripts:"});

constexpr auto kTreeChannels = std::to_array<ChannelEntry>({
    {"manuscripts:list", manuscripts_list},
    {"manuscripts:read", manuscripts_read},
    {"manuscripts:move", move_manuscript},
    {"manuscripts:delete", manuscripts_delete},
    {"manuscripts:rename", rename_manuscript},
    {"manuscripts:create-file", manuscripts_create_file},
    {"manuscripts:create-folder", manuscripts_create_folder},
    {"manuscripts:upgrade-to-package", manuscripts_upgrade_to_package},
});

}  // namespace

constinit const ChannelFamily kManuscriptsFamily{"handle_manuscripts_tree_channel", kNameRules, kTreeChannels};
constinit const ChannelFamily kManuscriptsPackageFamily{"handle_manuscripts_package_channel", kNameRules, {}};
constinit const ChannelFamily kManuscriptsPostFamily{"handle_manuscripts_post_channel", kNameRules, {}};
// The rich-post channels are not built yet: the family declines every name.
constinit const ChannelFamily kManuscriptsRichpostFamily{"handle_manuscripts_richpost_channel", kNameRules,
                                                         kManuscriptsRichpostChannels};
constinit const ChannelFamily kManuscriptsLayoutFamily{"handle_manuscripts_layout_channel", kNameRules, {}};

}  // namespace zarvo
