// The entry of every interactive agent turn: which model configuration the
// turn uses, which protocol's turn loop runs it, one retry without direct
// media input when the provider refuses images, audio or video, and a
// classified log line when the turn fails. Also the companions other
// subsystems use on their own: the model settings of a runtime mode, the
// direct-media test, the prompt cache key and the agent profile of a context.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "agent/turn_loop_entry.h"
#include "core/result.h"
#include "json/json_write.h"
#include "llm_transport/provider_protocol.h"

namespace zarvo {

// What the chat runtime prepared for the turn.
struct PreparedTurn {
  std::string session_id;
  std::string runtime_mode;
  Json settings;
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

// The config a turn resolves its model with (see run_provider_turn).
Json effective_turn_config(const std::optional<Json>& config, const std::string& runtime_mode);
std::optional<ResolvedModelSettings> resolve_mode_model_settings(const Json& settings, const Json* config);
bool requests_direct_media_input(const Json* attachments);
// The attachments of the retry without direct media input.
Json multimodal_fallback_attachments(const Json& attachments);
bool is_multimodal_rejection(const std::string& error);
// In-memory map key only; never logged or written.
std::string model_settings_cache_key(const std::string& prefix, const Json& settings);
std::string agent_profile_for_context(const std::optional<std::string>& context_type);

}  // namespace zarvo
