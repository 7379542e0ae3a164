// Clearing a session's task hints under the store lock.
#include "agent/session_task_hint_clearing.h"

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "helpers/time_ids.h"
#include "records/chat_records.h"
#include "session/required_task_actions.h"

namespace zarvo {

namespace {

Status clear_hints(AppState& state, const std::string& session_id, bool only_with_task_hints) {
  Result<bool> done = change_store(state, [&](AppStore& store) {
    for (ChatSessionRecord& session : session_rows_for_change<ChatSessionRecord>(store, session_id)) {
      if (session.id != session_id) continue;
      if (session.metadata && session.metadata->is_object() &&
          (!only_with_task_hints || session.metadata->contains("taskHints"))) {
        Json metadata = *session.metadata;
        if (task_hints_present(metadata)) {
          session.metadata = std::move(metadata);
          session.updated_at = now_millis_text();
        }
      }
      break;
    }
    return true;
  });
  if (!done.ok()) return std::move(done).take_error();
  return ok_status();
}

}  // namespace

Status clear_session_task_hints(AppState& state, const std::string& session_id) {
  return clear_hints(state, session_id, false);
}

Status clear_session_task_hints_if_present(AppState& state, const std::string& session_id) {
  return clear_hints(state, session_id, true);
}

}  // namespace zarvo
