// The subject library's channels: every "subjects:" name the table lists; any
// other name travels on down the chain.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/subjects/subjects_channels.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"subjects:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"subjects:list", subjects_list},
    {"subjects:get", subjects_get},
    {"subjects:search", subjects_search},
    {"subjects:create", subjects_create},
    {"subjects:update", subjects_update},
    {"subjects:delete", subjects_delete},
    {"subjects:categories:list", subjects_categories_list},
    {"subjects:categories:create", subjects_categories_create},
    {"subjects:categories:update", subjects_categories_update},
    {"subjects:categories:delete", subjects_categories_delete},
});

}  // namespace

constinit const ChannelFamily kSubjectsFamily{"handle_subjects_channel", kNameRules, kChannels};

}  // namespace zarvo
