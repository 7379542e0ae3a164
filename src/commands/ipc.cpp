// Bodies of the window's general and forwarding commands.
#include "commands/ipc.h"

#include "helpers/json_members.h"
#include "chat/chat_channel.h"
#include "commands/dispatch.h"
#include "commands/family_routers.h"
#include "core/runtime.h"
#include "events/event_sink.h"
#include "events/runtime_events.h"
#include "llm_transport/error_classification.h"

namespace zarvo {

namespace {

bool is_detached_channel(std::string_view channel) {
  return channel == "ai:start-chat" || channel == "chat:send-message" || channel == "wander:brainstorm";
}

Result<Json> await_blocking(std::function<Result<Json>()> body) {
  auto future = spawn_blocking_result(std::move(body));
  return future.get();
}

Result<Json> forward(AppState& state, ChannelOutcome (*router)(AppState&, std::string_view, const Json&),
                     const char* channel, const char* what, const Json& payload) {
  ChannelOutcome outcome = router(state, channel, payload);
  if (auto* done = std::get_if<ChannelDone>(&outcome)) return std::move(done->value);
  if (auto* failed = std::get_if<ChannelFailed>(&outcome)) return Error{std::move(failed->message)};
  return Error{std::string(what) + channel + "` is not available"};
}

Json member_or_null(const Json& value, const char* key) {
  if (!value.is_object() || !value.contains(key)) return nullptr;
  return value[key];
}

}  // namespace

std::string wander_request_id(const Json& payload) {
  if (!payload.is_object()) return {};
  auto options = payload.find("options");
  if (options == payload.end() || !options->is_object()) return {};
  auto id = options->find("requestId");
  if (id == options->end() || !id->is_string()) return {};
  return id->get<std::string>();
}

void run_ipc_send_detached(AppState& state, const std::string& channel, const Json& payload) {
  if (channel == "wander:brainstorm") {
    auto result = dispatch_ipc_channel(state, channel, payload);
    std::string request_id = wander_request_id(payload);
    if (!result.ok()) {
      emit_event("wander:result", Json{{"requestId", request_id}, {"error", result.error()}});
      return;
    }
    const Json& value = *result;
    emit_event("wander:result", Json{{"requestId", request_id},
                                     {"error", member_or_null(value, "error")},
                                     {"result", member_or_null(value, "result")},
                                     {"historyId", member_or_null(value, "historyId")},
                                     {"items", member_or_null(value, "items")},
                                     {"validationIssues", member_or_null(value, "validationIssues")}});
    return;
  }
  Status outcome = handle_chat_channel(state, channel, payload);
  if (outcome.ok() || outcome.error() == "chat generation cancelled") return;
  std::optional<std::string> session_id = json_non_empty_string(payload, "sessionId");
  Json description = chat_error_user_message(outcome.error(), std::nullopt, std::nullopt, session_id);
  emit_runtime_checkpoint(state, std::nullopt, session_id, "chat.error", "chat execution failed", description);
}

Result<Json> ipc_invoke(AppState& state, const std::string& channel, const Json& payload) {
  return await_blocking([&state, channel, payload]() { return dispatch_ipc_channel(state, channel, payload); });
}

Result<Json> ipc_send(AppState& state, const std::string& channel, const Json& payload) {
  if (is_detached_channel(channel)) {
    AppState* target = &state;
    spawn_task([target, channel, payload]() { run_ipc_send_detached(*target, channel, payload); });
    return Json(nullptr);
  }
  return await_blocking([&state, channel, payload]() -> Result<Json> {
    ZARVO_TRY_STATUS(handle_chat_channel(state, channel, payload));
    return Json(nullptr);
  });
}

Result<Json> tasks_list(AppState& state, const Json& payload) {
  return forward(state, handle_agent_runs_channel, "tasks:list", "runtime task command `", payload);
}

Result<Json> tasks_create(AppState& state, const Json& payload) {
  return forward(state, handle_agent_runs_channel, "tasks:create", "runtime task command `", payload);
}

Result<Json> tasks_patch(AppState& state, const Json& payload) {
  return forward(state, handle_agent_runs_channel, "tasks:patch", "runtime task command `", payload);
}

Result<Json> session_bridge_create_session(AppState& state, const Json& payload) {
  return forward(state, handle_session_bridge_channel, "session-bridge:create-session", "session bridge command `",
                 payload);
}

}  // namespace zarvo
