// The chat runtime state.
#include "chat/chat_runtime_state.h"

#include "app_state/app_state.h"

namespace zarvo {

void remove_chat_runtime_entry(AppState& state, const std::string& session_id) {
  // No generation can be running before the chat commands exist, so there
  // is no entry to drop.
  (void)state;
  (void)session_id;
}

}  // namespace zarvo
