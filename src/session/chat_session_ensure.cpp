// A chat session found or created for use, in one store change.
#include "session/chat_session_ensure.h"

#include <vector>

#include "app_state/session_record_marks.h"
#include "app_state/session_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "helpers/time_ids.h"
#include "session/chat_sessions.h"

namespace zarvo {

Result<std::string> ensure_chat_session(AppState& state, const std::optional<std::string>& session_id,
                                        const std::optional<std::string>& title,
                                        const std::function<void(ChatSessionRecord&)>& adjust) {
  if (session_id) lazy_load_session(state, *session_id);
  return change_store(state, [&](AppStore& store) {
    std::vector<ChatSessionRecord>& sessions = session_list_marked_by_caller<ChatSessionRecord>(store);
    FoundOrCreatedSession found = new_chat_session_record(sessions, session_id, title);
    ChatSessionRecord& session = sessions[found.index];
    mark_session_changed(store, session.id);
    if (found.created) mark_session_records_whole(store, session.id);
    if (adjust) adjust(session);
    session.updated_at = now_millis_text();
    return session.id;
  });
}

}  // namespace zarvo
