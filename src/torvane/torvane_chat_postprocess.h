// What follows a chat turn in a torvane session: saving the reply as the
// runner's outputs. The torvane runner is not part of this build yet, so the
// post-processing only says so in the log; it never sends the runner message
// (the chat send sends that once itself).
#pragma once

#include <string>

namespace zarvo {

struct AppState;

void run_torvane_chat_postprocess(AppState& state, const std::string& message, const std::string& session_id,
                                  const std::string& display_text, const std::string& reply);

}  // namespace zarvo
