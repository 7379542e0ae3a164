// Turn loop entries: not available until the loops exist.
#include "agent/turn_loop_entry.h"

namespace zarvo {

Result<std::string> run_openai_turn(const TurnLoopRequest& request) {
  (void)request;
  return Error{kTurnLoopUnavailable};
}

Result<std::string> run_anthropic_turn(const TurnLoopRequest& request) {
  (void)request;
  return Error{kTurnLoopUnavailable};
}

Result<std::string> run_gemini_turn(const TurnLoopRequest& request) {
  (void)request;
  return Error{kTurnLoopUnavailable};
}

}  // namespace zarvo
