// Finding a chat session by its id.
#include "app_state/session_lookup.h"

#include "app_state/session_record_marks.h"

namespace zarvo {

ChatSessionRecord* find_chat_session(AppStore& store, const std::string& session_id) {
  for (auto& session : session_list_marked_by_caller<ChatSessionRecord>(store))
    if (session.id == session_id) {
      mark_session_changed(store, session_id);
      return &session;
    }
  return nullptr;
}

const ChatSessionRecord* find_chat_session(const AppStore& store, const std::string& session_id) {
  for (const auto& session : store_list<ChatSessionRecord>(store))
    if (session.id == session_id) return &session;
  return nullptr;
}

}  // namespace zarvo
