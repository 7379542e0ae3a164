// The team runtime, collaboration and review docket channels (asked by the agent runs router first). Their bodies are
// not part of this build yet, so the family owns no channel and every name travels on down the chain.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({
    "team-runtime:",
    "collab:",
    "review:dockets:",
    "runtime:query",
    "runtime:resume",
    "runtime:get-trace",
    "runtime:get-checkpoints",
    "runtime:get-tool-results",
    "runtime:fork-session",
    "runtime:list-approvals",
    "chat:get-runtime-state",
    "task-panel:list",
});

}  // namespace

// The table stays empty until the first body is built.
constinit const ChannelFamily kTeamRuntimeFamily{"handle_team_runtime_channel", kNameRules, {}};

}  // namespace zarvo
