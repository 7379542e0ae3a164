// The chat command handler's channels.
#include "chat/chat_channel.h"

#include <array>

#include "app_state/approval_access.h"
#include "app_state/streaming_curl_children.h"
#include "chat/chat_confirmation.h"
#include "chat/chat_send.h"
#include "chat/chat_send_runs.h"
#include "events/runtime_events.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "llm_transport/chat_runtime_entries.h"
#include "logging/host_log.h"

namespace zarvo {

namespace {

constexpr size_t kUiLogPayloadChars = 1200;

}  // namespace

bool is_chat_turn_channel(std::string_view channel) {
  static constexpr std::array<std::string_view, 7> kChannels{"chat:send-message", "ai:start-chat",
                                                             "chat:cancel",       "ai:cancel",
                                                             "chat:confirm-tool", "ai:confirm-tool",
                                                             "debug:ui-log"};
  for (std::string_view name : kChannels) {
    if (name == channel) return true;
  }
  return false;
}

Status confirm_chat_tool(AppState& state, const Json& payload) {
  RuntimeApprovalResolutionPayload answer = read_confirmation_answer(payload);
  // A review docket's approval is decided only by the docket's own channels.
  ZARVO_TRY_ASSIGN(ToolConfirmationResolution resolved,
                   resolve_tool_confirmation_approvals(state, answer.call_id, answer.confirmed));
  std::optional<RuntimeApprovalRecord>& by_call = resolved.by_call_id;
  std::optional<RuntimeApprovalRecord>& by_id = resolved.by_approval_id;
  // The answer belongs to the session of the approval it resolved; only an
  // answer that matched nothing falls back to the newest session.
  std::optional<std::string> session_id;
  for (const std::optional<RuntimeApprovalRecord>* resolved : {&by_call, &by_id})
    if (!session_id && *resolved && (*resolved)->session_id) session_id = (*resolved)->session_id;
  ZARVO_TRY_ASSIGN(std::string target, record_tool_confirmation(state, answer, session_id));
  emit_runtime_tool_end(state, target, answer.call_id, "confirmation", answer.confirmed,
                        confirmation_tool_end_text(answer.confirmed));
  // Work held for the answer (a runtime query) goes on or ends.
  for (const std::optional<RuntimeApprovalRecord>* resolved : {&by_call, &by_id})
    if (*resolved) hand_on_resolved_approval(state, **resolved);
  return ok_status();
}

std::string cancel_target_session(const AppState& state, const Json& payload) {
  if (auto id = json_non_empty_string(payload, "sessionId")) return *id;
  if (payload.is_string()) return payload.get<std::string>();
  Result<std::string> latest = latest_session_id(state);
  return latest.ok() ? *latest : std::string();
}

Status cancel_chat(AppState& state, const Json& payload) {
  std::string session_id = cancel_target_session(state, payload);
  ZARVO_TRY_STATUS(end_chat_runtime_entry(state, session_id));
  (void)cancel_session_chat_runs(state, session_id);
  // A curl-streamed request stops at once; the in-process stream sees the
  // cancel mark within its next wait.
  kill_streaming_curl_child(state, session_id);
  emit_runtime_checkpoint(state, std::nullopt, session_id, "chat.cancelled", "chat generation cancelled",
                          Json{{"cancelled", true}, {"sessionId", session_id}});
  return ok_status();
}

std::string ui_log_line(const Json& payload) {
  std::string scope = json_non_empty_string(payload, "scope").value_or("unknown");
  std::string event = json_non_empty_string(payload, "event").value_or("unknown");
  std::string text = "null";
  if (payload.is_object() && payload.contains("payload")) text = json_compact_text(payload["payload"]);
  if (text_char_count(text) > kUiLogPayloadChars)
    text = std::string(text_char_prefix(text, kUiLogPayloadChars)) + "...";
  return "[runtime][ui] scope=" + scope + " event=" + event + " payload=" + text;
}

Status handle_chat_channel(AppState& state, std::string_view channel, const Json& payload) {
  if (channel == "chat:send-message") return send_chat_message(state, payload);
  if (channel == "ai:start-chat") return send_chat_message(state, start_chat_payload(payload));
  if (channel == "chat:confirm-tool" || channel == "ai:confirm-tool") return confirm_chat_tool(state, payload);
  if (channel == "chat:cancel" || channel == "ai:cancel") return cancel_chat(state, payload);
  if (channel == "debug:ui-log") log_trace(state, ui_log_line(payload));
  return ok_status();
}

}  // namespace zarvo
