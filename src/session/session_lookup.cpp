// Finding a chat session by its id.
#include "session/session_lookup.h"

namespace zarvo {

ChatSessionRecord* find_chat_session(AppStore& store, const std::string& session_id) {
  for (auto& session : store_list<ChatSessionRecord>(store))
    if (session.id == session_id) return &session;
  return nullptr;
}

const ChatSessionRecord* find_chat_session(const AppStore& store, const std::string& session_id) {
  for (const auto& session : store_list<ChatSessionRecord>(store))
    if (session.id == session_id) return &session;
  return nullptr;
}

}  // namespace zarvo
