// Workspace data, archives and memory: the memory channels are offered first,
// then the work, archive and note channels of this table (none built yet).
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

constexpr std::array<ChannelEntry, 0> kChannels{};

}  // namespace

ChannelOutcome handle_workspace_data_channel(AppState& state, std::string_view channel, const Json& payload) {
  ChannelOutcome memory = handle_memory_channel(state, channel, payload);
  if (channel_handled(memory)) return memory;
  return route_channel(kChannels, state, channel, payload);
}

}  // namespace zarvo
