// Turn loop entries of the Anthropic and Gemini protocols (their loops are
// agent/anthropic_turn.cpp and agent/gemini_turn.cpp); the OpenAI-protocol
// loop lives in agent/openai_turn.cpp.
#include "agent/turn_loop_entry.h"

#include "agent/anthropic_turn.h"
#include "agent/gemini_turn.h"

namespace zarvo {

Result<std::string> run_anthropic_turn(const TurnLoopRequest& request) { return run_anthropic_curl_turn(request); }

Result<std::string> run_gemini_turn(const TurnLoopRequest& request) { return run_gemini_curl_turn(request); }

}  // namespace zarvo
