// The user message a chat send stores before its turn runs. The turn adds the
// user's input to its message lists itself, so the session's dialog it reads
// from the store must not hold that message a second time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

struct AppState;

void hold_out_turn_message(const AppState& state, const std::string& session_id, const std::string& message_id);
void release_turn_message(const AppState& state, const std::string& session_id);
std::optional<std::string> held_out_turn_message(const AppState& state, const std::string& session_id);

// Drops the held-out message from the end of a dialog read from the store
// ({role, content} values, oldest first): the last value when it is that
// message's role and content. Other lists are left as they are.
void drop_held_out_message(const AppState& state, const std::string& session_id, std::vector<Json>& messages);

}  // namespace zarvo
