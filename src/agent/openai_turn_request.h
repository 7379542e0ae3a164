// One round's exchange of the OpenAI-protocol turn: the request body, the
// streamed request with its JSON fallback and the stream breaker's count,
// and the reading of an answer into text, reasoning and tool calls.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "agent/tool_call_messages.h"
#include "core/result.h"
#include "json/json_write.h"
#include "llm_transport/provider_quirks.h"
#include "llm_transport/request_hooks.h"

namespace zarvo {

struct AppState;

inline constexpr const char* kOpenAiPublicApiHost = "api.openai.com";
inline constexpr const char* kEmptyFallbackResponse = "interactive fallback returned an empty response";

struct OpenAiTurnResponse {
  std::string content;
  // Always empty after a streamed request: its reasoning was shown live.
  std::string reasoning;
  std::vector<ModelToolCall> tool_calls;
  bool fallback_used = false;
};

// What decides one round's body besides the model settings.
struct OpenAiRoundOptions {
  std::string runtime_mode;
  std::string system_prompt;
  // "auto", "required" or "none".
  std::string tool_choice;
  // The offered tool definitions; none when the round offers no tools.
  std::optional<Json> tools;
  bool thinking_disabled = false;
  bool stream = true;
};

// The body; each request-list message goes out in the protocol's own form.
Json build_openai_turn_body(const ResolvedModelSettings& settings, const ProviderQuirks& quirks,
                            const OpenAiRoundOptions& options, const std::vector<Json>& messages);

// "choices"[0]."message" as content, reasoning and usable tool calls.
Result<OpenAiTurnResponse> parse_openai_turn_response(const Json& answer);
// None for an element without a text "id" or a "function" with a text "name".
std::optional<ModelToolCall> parse_openai_tool_call(const Json& element);

struct OpenAiTurnSend {
  const AppState* state = nullptr;
  std::optional<std::string> session_id;
  std::string runtime_mode;
  ResolvedModelSettings settings;
  ProviderQuirks quirks;
  Json body;
  bool allow_json_fallback = false;
  OpenAiRequestHooks hooks;
};

// Streams when the body asks to, falling back to one JSON request when the
// stream fails for a reason a plain request may not share; the error texts
// are the transport's, or the stream's and the fallback's joined.
Result<OpenAiTurnResponse> send_openai_turn_request(const OpenAiTurnSend& send);

}  // namespace zarvo
