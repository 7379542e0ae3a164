// The space channels: the spaces of the workspace, the active one, and the
// space onboarding flag.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/spaces/spaces_channels.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"spaces:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"spaces:list", spaces_list},
    {"spaces:create", spaces_create},
    {"spaces:rename", spaces_rename},
    {"spaces:switch", spaces_switch},
    {"spaces:delete", spaces_delete},
    {"spaces:onboarding-state", spaces_onboarding_state},
});

}  // namespace

constinit const ChannelFamily kSpacesFamily{"handle_spaces_channel", kNameRules, kChannels};

}  // namespace zarvo
