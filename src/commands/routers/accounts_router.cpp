// The creator account channels; any other name travels on down the chain.
#include <array>

#include "commands/accounts/accounts_channels.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"accounts:health", "accounts:list", "accounts:get"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"accounts:get", accounts_get},
    {"accounts:list", accounts_list},
    {"accounts:health", accounts_health},
});

}  // namespace

constinit const ChannelFamily kAccountsFamily{"handle_accounts_channel", kNameRules, kChannels};

}  // namespace zarvo
