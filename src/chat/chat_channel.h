// The chat command handler: the chat turn channels ("chat:send-message",
// "ai:start-chat", the cancel and confirm channels, "debug:ui-log"), which
// reach the back end through `ipc_send`, not through the channel dispatcher.
#pragma once

#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Succeeds without doing anything for a channel that is not a chat channel.
Status handle_chat_channel(AppState& state, std::string_view channel, const Json& payload);
bool is_chat_turn_channel(std::string_view channel);

}  // namespace zarvo
