// One complete agent turn in a chat session, as every feature that wants an
// answer in a session runs it: prepare the session, mark it running, let the
// provider turn talk to the model, check for a cancel, store the turn, close
// the runtime entry and hand the reply back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "agent/turn_hard_stop.h"
#include "core/local_program_work.h"
#include "core/result.h"
#include "json/json_write.h"
#include "session/turn_persistence.h"

namespace zarvo {

struct AppState;

// Where a generation comes from; its label is the turn's checkpoint type.
using ChatGenerationKind = ChatGenerationSource;

inline constexpr const char* kChatGenerationCancelled = "chat generation cancelled";

std::string_view chat_generation_label(ChatGenerationKind kind);
// "Chat response completed", "Runtime query completed", …
std::string_view chat_generation_default_summary(ChatGenerationKind kind);

struct ChatGenerationRequest {
  // Who started the turn, or the work it belongs to: named at every start.
  // A local program's turn runs its commands confined whatever the user's
  // setting, and their approval cards say who asked.
  explicit ChatGenerationRequest(WorkOrigin started_by) : origin(started_by) {}

  std::string message;
  // The user's message as the session stores it, when it is not the text the
  // model is sent (a routed request stores the user's own text, without the
  // team's digest).
  std::optional<std::string> stored_user_text;
  std::string display_content;
  // A short description of the request ("助手请求 · relay"); without a title,
  // a turn from another source than a chat send takes its first 15
  // characters as the session title (the display text's when blank).
  std::string label;
  std::optional<std::string> session_id;
  std::optional<std::string> summary;
  std::optional<std::string> title;
  std::optional<Json> attachments;
  std::optional<Json> model_config;
  bool persist_user_message = true;
  // False for a feature that stores the outcome itself (a wander run):
  // neither the turn nor a stopped turn's shown part is stored.
  bool persist_turn = true;
  ChatGenerationKind kind = ChatGenerationKind::ChatSend;
  // The torvane chat onboarding answers first while it is active: its reply
  // is the turn's answer and no model is asked. Only a person's chat send to
  // a torvane session asks for it, never the runner's or the synthesis's own
  // turns in such sessions.
  bool torvane_onboarding_check = false;
  // Counted tool rounds the turn may make (a subagent child's turn gets
  // fewer than a chat turn).
  unsigned max_tool_rounds = kToolRoundBudget;
  WorkOrigin origin;
};

struct PreparedChatGeneration {
  std::string session_id;
  std::string agent_profile;
  Json settings;
};

struct ChatGenerationResult {
  std::string session_id;
  std::string response;
  std::optional<SessionTitleUpdate> title_update;
  // False when the reply came whole (the "wander" profile): the chat send
  // then replays it as events.
  bool streamed = true;
};

// The settings, the session id ("session-<ms>" when none) and the session's
// agent profile; nothing is stored.
Result<PreparedChatGeneration> prepare_chat_generation(const AppState& state,
                                                       const std::optional<std::string>& session_id);
// The whole turn. `app` is the application handle; without one the provider
// turn refuses. A cancel seen after the turn fails with "chat generation
// cancelled" and stores nothing.
Result<ChatGenerationResult> run_chat_generation(AppState* app, AppState& state, const ChatGenerationRequest& request);

}  // namespace zarvo
