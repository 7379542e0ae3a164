// Bodies of the window's general commands.
#include "commands/ipc.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "chat/chat_channel.h"
#include "commands/dispatch.h"
#include "core/runtime.h"
#include "events/event_sink.h"
#include "events/runtime_events.h"
#include "helpers/json_members.h"
#include "llm_transport/error_classification.h"

namespace zarvo {

namespace {

std::atomic<uint64_t> g_channel_job_number{0};

// "task N panicked with message "..."", the text the front end has always
// shown for a channel that failed by a bug.
std::string channel_panic_text(uint64_t number, std::exception_ptr error) {
  std::string text = "task " + std::to_string(number) + " panicked";
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text += " with message ";
    write_json_string(text, e.what());
  } catch (...) {
  }
  return text;
}

}  // namespace

Result<Json> run_channel_job(const std::function<Result<Json>()>& work) {
  uint64_t number = ++g_channel_job_number;
  try {
    return work();
  } catch (...) {
    return Error{channel_panic_text(number, std::current_exception())};
  }
}

bool is_detached_send_channel(std::string_view channel) {
  return std::find(kDetachedSendChannels.begin(), kDetachedSendChannels.end(), channel) != kDetachedSendChannels.end();
}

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
                                     {"error", member_or(value, "error", nullptr)},
                                     {"result", member_or(value, "result", nullptr)},
                                     {"historyId", member_or(value, "historyId", nullptr)},
                                     {"items", member_or(value, "items", nullptr)},
                                     {"validationIssues", member_or(value, "validationIssues", nullptr)}});
    return;
  }
  Status outcome = handle_chat_channel(state, channel, payload);
  if (outcome.ok() || outcome.error_kind() == ErrorKind::Cancelled) return;
  std::optional<std::string> session_id = json_non_empty_string(payload, "sessionId");
  Json description = chat_error_user_message(outcome.error(), std::nullopt, std::nullopt, session_id);
  emit_runtime_checkpoint(state, std::nullopt, session_id, "chat.error", "chat execution failed", description);
}

Result<Json> ipc_invoke(AppState& state, const std::string& channel, const Json& payload) {
  return run_channel_job([&] { return dispatch_ipc_channel(state, channel, payload); });
}

Result<Json> ipc_send(AppState& state, const std::string& channel, const Json& payload) {
  if (is_detached_send_channel(channel)) {
    // A whole chat turn holds its thread for minutes: it gets a job of its
    // own, counted by the state, which waits for it before it ends.
    AppState* target = &state;
    spawn_blocking_in(state.detached_work,
                      [target, channel, payload] { run_ipc_send_detached(*target, channel, payload); });
    return Json(nullptr);
  }
  return run_channel_job([&]() -> Result<Json> {
    ZARVO_TRY_STATUS(handle_chat_channel(state, channel, payload));
    return Json(nullptr);
  });
}

}  // namespace zarvo
