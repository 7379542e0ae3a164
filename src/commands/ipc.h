// The window's general commands: `ipc_invoke` (request and answer through
// the channel dispatcher) and `ipc_send` (the chat handler's channels). Both
// run their channel on the calling thread, which may block: the window
// commands call them from a worker of the blocking pool, never from the task
// pool. The detached send channels start a job of their own on the blocking
// pool and answer null at once.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The chat turn channels whose work outlives the call: `ipc_send` answers
// null for them at once and the turn reports through events.
inline constexpr auto kDetachedSendChannels =
    std::to_array<std::string_view>({"chat:send-message", "ai:start-chat", "wander:brainstorm"});
bool is_detached_send_channel(std::string_view channel);

// Runs one channel job to its end on this thread; a job that throws (a bug)
// answers "task <n> panicked with message "<what>"", n counting the jobs.
Result<Json> run_channel_job(const std::function<Result<Json>()>& work);

Result<Json> ipc_invoke(AppState& state, const std::string& channel, const Json& payload);
Result<Json> ipc_send(AppState& state, const std::string& channel, const Json& payload);

// The body of the detached job (run inline by tests).
void run_ipc_send_detached(AppState& state, const std::string& channel, const Json& payload);
// "wander:result"'s request id: options.requestId when it is text, else "".
std::string wander_request_id(const Json& payload);

}  // namespace zarvo
