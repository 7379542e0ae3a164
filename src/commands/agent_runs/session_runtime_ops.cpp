// The fork of a chat session for the runtime session channels.
#include "commands/agent_runs/session_runtime_ops.h"

#include "app_state/session_store.h"
#include "commands/chat_sessions_wander/session_store_ops.h"
#include "helpers/json_members.h"

namespace zarvo {

Result<Json> fork_runtime_session(AppState& state, const std::string& session_id) {
  // A session kept only in its file forks with its messages.
  if (!session_id.empty()) lazy_load_session(state, session_id);
  ZARVO_TRY_ASSIGN(Json reply, fork_session_locked(state, session_id));
  const Json* session = find_member(reply, "session");
  const Json* forked = session ? find_member(*session, "id") : nullptr;
  if (!forked || !forked->is_string()) return Json{{"success", false}, {"error", "会话不存在"}};
  return Json{{"success", true}, {"sessionId", session_id}, {"forkedSessionId", *forked}};
}

Result<Json> runtime_fork_session(AppState& state, const Json& payload) {
  return fork_runtime_session(state, first_payload_text(payload, {"sessionId"}).value_or(""));
}

}  // namespace zarvo
