// The space channels: the spaces of the workspace, the active one, the
// space onboarding flag, and the person's own links at a space's app folders.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/spaces/folder_link_channels.h"
#include "commands/spaces/spaces_channels.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"spaces:", "workspace:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"spaces:list", spaces_list},
    {"spaces:create", spaces_create},
    {"spaces:rename", spaces_rename},
    {"spaces:switch", spaces_switch},
    {"spaces:delete", spaces_delete},
    {"spaces:onboarding-state", spaces_onboarding_state},
    {"workspace:describe-folder-link", workspace_describe_folder_link},
    {"workspace:trust-link", workspace_trust_link},
    {"workspace:untrust-link", workspace_untrust_link},
    {"workspace:list-trusted-links", workspace_list_trusted_links},
});

}  // namespace

constinit const ChannelFamily kSpacesFamily{"handle_spaces_channel", kNameRules, kChannels};

}  // namespace zarvo
