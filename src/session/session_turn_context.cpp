// The session facts a chat generation reads before it starts.
#include "session/session_turn_context.h"

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "records/chat_records.h"
#include "session/chat_session_context.h"

namespace zarvo {

bool is_fresh_session(const AppStore& store, const std::string& session_id) {
  int messages = 0;
  for (const ChatMessageRecord& message : store_list<ChatMessageRecord>(store)) {
    if (message.session_id != session_id) continue;
    if (message.role == "assistant" || ++messages >= 2) return false;
  }
  return true;
}

Result<SessionTurnContext> read_session_turn_context(const AppState& state, const std::string& session_id) {
  return with_store(state, [&](const AppStore& store) {
    return SessionTurnContext{session_context_type(store, session_id), is_fresh_session(store, session_id)};
  });
}

}  // namespace zarvo
