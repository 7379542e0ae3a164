// The interactive turn of model sources that speak the OpenAI chat
// completions protocol: rounds of one request each, tool rounds run one call
// after the other, the requirement and wander follow-ups, auto-save of a
// manuscript reply, the repeated-call guard, the tool-round budget and the
// final reply. Runs start to end on the calling thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "agent/turn_loop_entry.h"
#include "core/result.h"
#include "json/json_write.h"
#include "llm_transport/request_hooks.h"

namespace zarvo {

// What a test may replace: the tool definitions offered, and the transport's
// hooks. Empty `tools`: the turn's own tools of the runtime mode and session.
struct OpenAiTurnHooks {
  std::function<Json(AppState&, const std::string& runtime_mode, const std::optional<std::string>& session_id)> tools;
  OpenAiRequestHooks transport;
};

Result<std::string> run_openai_turn_with(const TurnLoopRequest& request, const OpenAiTurnHooks& hooks);

}  // namespace zarvo
