// The torvane channels: the agent's profile, its onboarding and the
// initialization form, and the orchestration's plans and catalog.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/torvane/orchestration_channels.h"
#include "commands/torvane/profile_channels.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"torvane:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"torvane:profile:get-bundle", get_torvane_profile_bundle},
    {"torvane:profile:update-doc", handle_profile_update_doc},
    {"torvane:profile:onboarding-status", torvane_profile_onboarding_status},
    {"torvane:profile:onboarding-turn", torvane_profile_onboarding_turn},
    {"torvane:profile:save-initialization-progress", save_torvane_initialization_progress},
    {"torvane:profile:complete-initialization", complete_torvane_initialization},
    {"torvane:orchestration-plan", torvane_orchestration_plan},
    {"torvane:orchestration-registry", torvane_orchestration_registry_channel},
});

}  // namespace

constinit const ChannelFamily kTorvaneFamily{"handle_torvane_channel", kNameRules, kChannels};

}  // namespace zarvo
