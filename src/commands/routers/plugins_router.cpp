// The plugin channels. They install, enable and remove outside code, so the
// agent's in-app command tool is refused every one: only a person decides
// which plugin is installed or runs.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/plugin/plugin_channels.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"plugins:"});
constexpr std::string_view kAgentToolRefusal = "plugin channels are only available from the app window";

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"plugins:list", plugins_list, kAgentToolRefusal},
    {"plugins:home", plugins_home, kAgentToolRefusal},
    {"plugins:install", plugins_install, kAgentToolRefusal},
    {"plugins:uninstall", plugins_uninstall, kAgentToolRefusal},
    {"plugins:read-data", plugins_read_data, kAgentToolRefusal},
    {"plugins:marketplace", plugins_marketplace, kAgentToolRefusal},
    {"plugins:set-enabled", plugins_set_enabled, kAgentToolRefusal},
    {"plugins:open-data-dir", plugins_open_data_dir, kAgentToolRefusal},
    {"plugins:sync-capabilities", plugins_sync_capabilities, kAgentToolRefusal},
    {"plugins:install-marketplace", plugins_install_marketplace, kAgentToolRefusal},
    {"plugins:choose-package", plugins_choose_package, kAgentToolRefusal},
    {"plugins:preview-contributions", plugins_preview_contributions, kAgentToolRefusal},
});

}  // namespace

constinit const ChannelFamily kPluginsFamily{"plugins_channel_router", kNameRules, kChannels};

}  // namespace zarvo
