// The memory channels (asked by the workspace data router before its own).
// Only the listed names are the family's; every other "memory:" name travels
// on down the chain.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "memory/memory_change_operations.h"
#include "commands/memory/memory_index_channels.h"
#include "commands/memory/memory_list_channels.h"
#include "commands/memory/memory_maintenance_channels.h"
#include "commands/memory/memory_search_channels.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"memory:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"memory:list", memory_list},
    {"memory:archived", memory_archived},
    {"memory:history", memory_history},
    {"memory:search", memory_search},
    {"memory:recall", memory_recall},
    {"memory:diagnostics", memory_diagnostics},
    {"memory:rebuild-index", memory_rebuild_index},
    {"memory:maintenance-run", memory_maintenance_run},
    {"memory:maintenance-status", memory_maintenance_status},
    {"memory:add", memory_add},
    {"memory:update", memory_update},
    {"memory:archive", memory_archive},
    {"memory:delete", memory_delete},
});

}  // namespace

constinit const ChannelFamily kMemoryFamily{"handle_memory_channel", kNameRules, kChannels};

}  // namespace zarvo
