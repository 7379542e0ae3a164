// The plugin channels. They install, enable and remove outside code: only a
// person decides which plugin is installed or runs (the caller table,
// commands/caller_rules.cpp, refuses them to the agent's command tool, and
// installing and switching on to every caller but the window).
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/plugin/plugin_channels.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"plugins:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"plugins:list", plugins_list},
    {"plugins:home", plugins_home},
    {"plugins:install", plugins_install},
    {"plugins:uninstall", plugins_uninstall},
    {"plugins:read-data", plugins_read_data},
    {"plugins:marketplace", plugins_marketplace},
    {"plugins:set-enabled", plugins_set_enabled},
    {"plugins:open-data-dir", plugins_open_data_dir},
    {"plugins:sync-capabilities", plugins_sync_capabilities},
    {"plugins:install-marketplace", plugins_install_marketplace},
    {"plugins:choose-package", plugins_choose_package},
    {"plugins:preview-contributions", plugins_preview_contributions},
});

}  // namespace

constinit const ChannelFamily kPluginsFamily{"plugins_channel_router", kNameRules, kChannels};

}  // namespace zarvo
