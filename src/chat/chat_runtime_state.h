// The chat runtime state: which sessions have a running generation. Only the
// part the store needs exists so far: dropping a pruned session's entry.
#pragma once

#include <string>

namespace zarvo {

struct AppState;

// Removes a session's running-chat entry; a broken lock is skipped silently.
void remove_chat_runtime_entry(AppState& state, const std::string& session_id);

}  // namespace zarvo
