// What follows a person's chat turn in a torvane session: the turn's files
// (a run log, and a retro note, image prompt pack or copy package by what the
// message asked for) and "torvane:runner-message" naming them. It runs after
// the turn has answered; a failure leaves one line on the error output.
#pragma once

#include <string>

namespace zarvo {

struct AppState;

void run_torvane_chat_postprocess(AppState& state, const std::string& message, const std::string& session_id,
                                  const std::string& display_text, const std::string& reply);

}  // namespace zarvo
