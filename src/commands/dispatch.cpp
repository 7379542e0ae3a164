// The dispatcher's chain of family routers. The order is part of the
// contract: a channel is answered by the first router that takes it.
#include "commands/dispatch.h"

#include <array>

#include "commands/family_routers.h"

namespace zarvo {

namespace {

using FamilyRouter = ChannelOutcome (*)(AppState&, std::string_view, const Json&);

// Routers 2 to 27; router 1 (the application's own channels) also needs to
// know the caller.
constexpr std::array<FamilyRouter, 26> kRouters{
    handle_audio_channel,
    handle_voice_channel,
    handle_official_account_channel,
    handle_wechat_official_channel,
    plugins_channel_router,
    handle_spaces_channel,
    handle_embedding_channel,
    handle_brand_workspace_channel,
    handle_subjects_channel,
    handle_file_channel,
    handle_assistant_daemon_channel,
    handle_accounts_channel,
    handle_advisors_channel,
    handle_library_channel,
    handle_mcp_channel,
    handle_skills_ai_channel,
    handle_llm_readiness_channel,
    handle_generate_channel,
    handle_generation_channel,
    handle_workspace_data_channel,
    handle_manuscripts_channel,
    handle_chat_sessions_wander_channel,
    handle_session_bridge_channel,
    handle_torvane_channel,
    handle_cli_runtime_channel,
    handle_agent_runs_channel,
};

Result<Json> outcome_result(ChannelOutcome outcome) {
  if (auto* failed = std::get_if<ChannelFailed>(&outcome)) return Error{std::move(failed->message)};
  return std::move(std::get<ChannelDone>(outcome).value);
}

}  // namespace

ChannelOutcome channel_outcome_of(Result<Json> result) {
  if (!result.ok()) return ChannelFailed{result.error()};
  return ChannelDone{std::move(result).value()};
}

bool channel_handled(const ChannelOutcome& outcome) { return !std::holds_alternative<ChannelNotHandled>(outcome); }

std::string unknown_channel_text(std::string_view channel) {
  std::string text = "Zarvo host does not recognize channel `";
  text.append(channel);
  text += "`.";
  return text;
}

Result<Json> dispatch_ipc_channel(AppState& state, std::string_view channel, const Json& payload,
                                  ChannelCaller caller) {
  ChannelOutcome app = handle_app_channel(state, channel, payload, caller);
  if (channel_handled(app)) return outcome_result(std::move(app));
  for (FamilyRouter router : kRouters) {
    ChannelOutcome outcome = router(state, channel, payload);
    if (channel_handled(outcome)) return outcome_result(std::move(outcome));
  }
  return Error{unknown_channel_text(channel)};
}

Result<Json> dispatch_ipc_channel(AppState& state, std::string_view channel, const Json& payload) {
  return dispatch_ipc_channel(state, channel, payload, ChannelCaller::Window);
}

}  // namespace zarvo
