// The family routers of the channel dispatcher, in the order in which they
// are asked. Each takes only the channel names of its own table; a router
// whose subsystem has not been built yet takes none.
#pragma once

#include <string_view>

#include "app_state/app_state.h"
#include "commands/dispatch.h"

namespace zarvo {

ChannelOutcome handle_app_channel(AppState& state, std::string_view channel, const Json& payload,
                                  ChannelCaller caller = ChannelCaller::Window);
ChannelOutcome handle_audio_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_voice_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_official_account_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_wechat_official_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome plugins_channel_router(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_spaces_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_embedding_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_brand_workspace_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_subjects_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_file_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_assistant_daemon_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_accounts_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_advisors_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_library_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_mcp_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_skills_ai_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_llm_readiness_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_generate_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_generation_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_memory_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_workspace_data_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_manuscripts_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_chat_sessions_wander_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_session_bridge_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_torvane_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_cli_runtime_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_team_runtime_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_tasks_channel(AppState& state, std::string_view channel, const Json& payload);
ChannelOutcome handle_agent_runs_channel(AppState& state, std::string_view channel, const Json& payload);

}  // namespace zarvo
