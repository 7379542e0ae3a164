// The work item, content archive and YouTube note channels of workspace data.
// The memory router is asked before this table (dispatch.cpp).
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/workspace_data/workspace_data_channels.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"work:", "archives:", "youtube:save-note"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"work:get", work_get},
    {"work:list", work_list},
    {"work:ready", work_ready},
    {"work:update", work_update},
    {"archives:list", archives_list},
    {"archives:create", archives_create},
    {"archives:update", archives_update},
    {"archives:delete", archives_delete},
    {"archives:samples:list", archives_samples_list},
    {"archives:samples:create", archives_samples_create},
    {"archives:samples:update", archives_samples_update},
    {"archives:samples:delete", archives_samples_delete},
    {"youtube:save-note", youtube_save_note},
});

}  // namespace

constinit const ChannelFamily kWorkspaceDataFamily{"handle_workspace_data_channel", kNameRules, kChannels};

}  // namespace zarvo
