// The entry into the agent's tool-using turn loops, one per request protocol:
// what the provider-turn entry hands a loop, and the three loops' entries.
#pragma once

#include <optional>
#include <string>

#include "agent/turn_hard_stop.h"
#include "ai_model_manager/provider_protocol.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

struct TurnLoopRequest {
  AppState* app = nullptr;
  std::string session_id;
  ResolvedModelSettings settings;
  std::string user_message;
  std::optional<Json> attachments;
  std::string runtime_mode;
  // Counted tool rounds the turn may make before its final request offers
  // no tools.
  unsigned max_tool_rounds = kToolRoundBudget;
  // Who started the turn: every tool call of it is told.
  bool from_local_program = false;
};

Result<std::string> run_openai_turn(const TurnLoopRequest& request);
Result<std::string> run_anthropic_turn(const TurnLoopRequest& request);
Result<std::string> run_gemini_turn(const TurnLoopRequest& request);

}  // namespace zarvo
