// The chat command handler: the chat turn channels ("chat:send-message",
// "ai:start-chat", the cancel and confirm channels, "debug:ui-log"). They
// reach the back end only through the window's `ipc_send`, never through the
// channel dispatcher, so neither the dispatcher's callers nor the agent's
// command tool can answer a confirmation on the user's behalf.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Succeeds without doing anything for a channel that is not a chat channel.
Status handle_chat_channel(AppState& state, std::string_view channel, const Json& payload);
bool is_chat_turn_channel(std::string_view channel);

// "chat:confirm-tool": resolves the waiting approval, stores the answer in
// the approval's session (else the most recently updated one) and ends the
// tool call in the chat view.
Status confirm_chat_tool(AppState& state, const Json& payload);
// "chat:cancel": marks the session's generation cancelled, closes its runs,
// kills its streamed request and tells the chat view.
Status cancel_chat(AppState& state, const Json& payload);
// The session a cancel names: its sessionId text, a payload that is itself a
// text, else the most recently updated session ("" when that fails).
std::string cancel_target_session(const AppState& state, const Json& payload);
// "[runtime][ui] scope=… event=… payload=…", the payload text cut at 1200
// characters and "..." added.
std::string ui_log_line(const Json& payload);

}  // namespace zarvo
