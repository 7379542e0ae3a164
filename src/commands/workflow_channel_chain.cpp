#include "commands/workflow_channel_chain.h"

#include <array>

#include "commands/dispatch.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

constexpr auto kRouters = std::to_array<std::string_view>({
    "handle_app_channel",
    "handle_spaces_channel",
    "handle_subjects_channel",
    "handle_voice_channel",
    "handle_advisors_channel",
    "handle_library_channel",
    "handle_generate_channel",
    "handle_generation_channel",
    "handle_workspace_data_channel",
    "handle_manuscripts_channel",
    "handle_torvane_channel",
    "handle_skills_ai_channel",
    "handle_mcp_channel",
    "handle_agent_runs_channel",
    "handle_session_bridge_channel",
    "handle_cli_runtime_channel",
    "handle_chat_sessions_wander_channel",
});

}  // namespace

std::span<const std::string_view> workflow_chain_routers() { return kRouters; }

std::optional<Result<Json>> ask_workflow_channel_chain(AppState& state, std::string_view channel, const Json& payload) {
  for (std::string_view router : kRouters) {
    ChannelOutcome outcome = ask_chain_router_families(router, state, channel, payload, ChannelCaller::AgentTool);
    if (auto* failed = std::get_if<ChannelFailed>(&outcome)) return Result<Json>(Error{failed->message, failed->kind});
    if (auto* done = std::get_if<ChannelDone>(&outcome)) return Result<Json>(std::move(done->value));
  }
  return std::nullopt;
}

void install_workflow_channel_chain_for_agent() { install_workflow_channel_chain(ask_workflow_channel_chain); }

}  // namespace zarvo
