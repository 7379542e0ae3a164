// Finding a chat session by its id.
#include "app_state/session_lookup.h"

#include "app_state/app_store.h"
#include "app_state/session_id_index.h"
#include "app_state/session_record_marks.h"

namespace zarvo {

ChatSessionRecord* find_chat_session(AppStore& store, const std::string& session_id) {
  auto& sessions = session_list_marked_by_caller<ChatSessionRecord>(store);
  auto at = indexed_session_position(store.session_id_index.value, sessions, session_id);
  if (!at) return nullptr;
  mark_session_changed(store, session_id);
  return &sessions[*at];
}

const ChatSessionRecord* find_chat_session(const AppStore& store, const std::string& session_id) {
  const auto& sessions = store_list<ChatSessionRecord>(store);
  auto at = indexed_session_position(store.session_id_index.value, sessions, session_id);
  return at ? &sessions[*at] : nullptr;
}

}  // namespace zarvo
