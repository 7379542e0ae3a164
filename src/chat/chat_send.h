// A chat send from the window: the session it goes to, the refusal while the
// session already runs an agent, what the payload says about the turn
// (language, task hints, references, mentions, attachments), the user's
// message, the registered agent run, the turn itself with its title job, and
// the run's end. "ai:start-chat" is a send to a new session.
#pragma once

#include <optional>
#include <string>

#include "chat/chat_generation.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// The whole send; success, the refusal text, or the first failed step's text
// ("chat generation cancelled" for a turn the user stopped).
Status send_chat_message(AppState& state, const Json& payload);
// The "chat:send-message" payload of an "ai:start-chat": its message,
// display content and model configuration, and no session id.
Json start_chat_payload(const Json& payload);

struct ChatSendRequest {
  ChatGenerationRequest request;
  // The id begins "context-session:torvane:".
  bool torvane_context = false;
};
ChatSendRequest build_chat_send_request(const std::string& session_id, const std::string& message,
                                        const std::string& display_text, const std::optional<Json>& model_config,
                                        const std::optional<Json>& attachment, WorkOrigin origin);

// The turn and what follows a reply: the replay or title announcement, the
// title job and, in a torvane session, its post-processing. The reply out.
Result<std::string> run_chat_send_turn(AppState& state, const ChatGenerationRequest& request,
                                       const std::string& message);
// The session's context type is "torvane".
Result<bool> is_torvane_session(const AppState& state, const std::string& session_id);

}  // namespace zarvo
