// The agent run channels (asked after the team runtime family, before the
// runtime task family).
#include <array>

#include "commands/agent_runs/agent_run_channels.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"agent-runs:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"agent-runs:list", agent_runs_list},
    {"agent-runs:list-active", agent_runs_list_active},
    {"agent-runs:get", agent_runs_get},
    {"agent-runs:events", agent_runs_events},
    {"agent-runs:logs", agent_runs_logs},
    {"agent-runs:tail", agent_runs_logs},
    {"agent-runs:cancel", agent_runs_cancel},
});

}  // namespace

constinit const ChannelFamily kAgentRunsFamily{"handle_agent_runs_channel", kNameRules, kChannels};

}  // namespace zarvo
