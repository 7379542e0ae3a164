// The CLI runtime channels. Only the listed names are the family's (compared
// whole, byte for byte); every other "cli-runtime:" name travels on down the
// chain. Every answer shows its status words with hyphens; error texts are
// passed on unchanged. Only the window approves an escalation (the caller
// table's row): the agent's command tool and the daemon's callers could
// otherwise approve the very command they asked to run.
#include <array>

#include "commands/channel_table.h"
#include "commands/cli_runtime/cli_environment_channels.h"
#include "commands/cli_runtime/cli_execution_channels.h"
#include "commands/cli_runtime/cli_install_channel.h"
#include "commands/cli_runtime/cli_tool_channels.h"
#include "commands/cli_runtime/cli_views.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"cli-runtime:"});

template <ChannelBody Body>
Result<Json> shown(AppState& state, const Json& payload) {
  Result<Json> answer = Body(state, payload);
  if (!answer.ok()) return answer;
  return present_status_words(std::move(*answer));
}

Result<Json> execute(AppState& state, const Json& payload, ChannelCaller caller) {
  return run_execute_channel(state, payload, caller);  // its answer is shown already, with the tails after
}
Result<Json> execute_as_window(AppState& state, const Json& payload) {
  return run_execute_channel(state, payload, ChannelCaller::Window);
}

Result<Json> install_as_window(AppState& state, const Json& payload) {
  return install_channel(state, payload, ChannelCaller::Window);
}

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"cli-runtime:detect", shown<detect_channel>},
    {"cli-runtime:verify", shown<verify_channel>},
    {"cli-runtime:inspect", shown<inspect_channel>},
    {"cli-runtime:install", install_as_window, install_channel},  // its answer is shown already
    {"cli-runtime:execute", execute_as_window, execute},
    {"cli-runtime:diagnose", shown<diagnose_channel>},
    {"cli-runtime:discover", shown<discover_channel>},
    {"cli-runtime:list-tools", shown<list_tools_channel>},
    {"cli-runtime:get-execution", shown<answer_execution_snapshot>},
    {"cli-runtime:poll-execution", shown<answer_execution_snapshot>},
    {"cli-runtime:deny-escalation", shown<deny_escalation_channel>},
    {"cli-runtime:cancel-execution", shown<cancel_execution_channel>},
    {"cli-runtime:list-environments", shown<list_environments_channel>},
    {"cli-runtime:create-environment", shown<create_environment_channel>},
    {"cli-runtime:approve-escalation", shown<approve_escalation_channel>},
});

}  // namespace

constinit const ChannelFamily kCliRuntimeFamily{"handle_cli_runtime_channel", kNameRules, kChannels};

}  // namespace zarvo
