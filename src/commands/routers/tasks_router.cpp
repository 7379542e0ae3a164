// The runtime task channels (asked by the agent runs router last): the seven
// exact "tasks:" names; any other name travels on down the chain.
#include <array>

#include "commands/agent_runs/task_channels.h"
#include "commands/agent_runs/task_resume.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"tasks:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"tasks:list", handle_tasks_list},
    {"tasks:get", handle_tasks_get},
    {"tasks:trace", handle_tasks_trace},
    {"tasks:patch", handle_tasks_patch},
    {"tasks:create", handle_tasks_create},
    {"tasks:resume", resume_runtime_task},
    {"tasks:cancel", handle_tasks_cancel},
});

}  // namespace

constinit const ChannelFamily kTasksFamily{"handle_tasks_channel", kNameRules, kChannels};

}  // namespace zarvo
