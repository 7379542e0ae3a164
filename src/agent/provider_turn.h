// The entry of every interactive agent turn: which model configuration the
// turn uses, which protocol's turn loop runs it, one retry without direct
// media input when the provider refuses images, audio or video, and a
// classified log line when the turn fails. Its companions (the model settings
// of a runtime mode, the direct-media test) are in
// llm_transport/turn_model_settings.h.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "agent/turn_hard_stop.h"
#include "agent/turn_loop_entry.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// What the chat runtime prepared for the turn.
struct PreparedTurn {
  std::string session_id;
  std::string runtime_mode;
  Json settings;
  unsigned max_tool_rounds = kToolRoundBudget;
  // A local program started the turn (see ChatGenerationRequest).
  bool from_local_program = false;
};

struct ProviderTurnReply {
  std::string reply;
  bool outside_wander = true;
};

// The three loops a turn can run; the real entries by default.
struct TurnLoops {
  std::function<Result<std::string>(const TurnLoopRequest&)> openai = run_openai_turn;
  std::function<Result<std::string>(const TurnLoopRequest&)> anthropic = run_anthropic_turn;
  std::function<Result<std::string>(const TurnLoopRequest&)> gemini = run_gemini_turn;
};

Result<ProviderTurnReply> run_provider_turn(AppState* app, const PreparedTurn& turn, const std::string& user_message,
                                            const std::optional<Json>& config, const std::optional<Json>& attachments,
                                            const std::optional<std::string>& preset_reply,
                                            const TurnLoops& loops = TurnLoops{});

}  // namespace zarvo
