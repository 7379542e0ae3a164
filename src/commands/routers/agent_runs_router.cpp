// Agent runs, tasks and the team runtime: the team runtime's channels are
// offered first, then the "agent-runs:" table, then the tasks channels.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

constexpr std::array<ChannelEntry, 0> kChannels{};

}  // namespace

ChannelOutcome handle_agent_runs_channel(AppState& state, std::string_view channel, const Json& payload) {
  ChannelOutcome team = handle_team_runtime_channel(state, channel, payload);
  if (channel_handled(team)) return team;
  ChannelOutcome runs = route_channel(kChannels, state, channel, payload);
  if (channel_handled(runs)) return runs;
  return handle_tasks_channel(state, channel, payload);
}

}  // namespace zarvo
