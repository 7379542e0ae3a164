#include "commands/collab/runtime_session_channels.h"

#include "app_state/approval_access.h"
#include "app_state/chat_runtime_state.h"
#include "helpers/json_members.h"
#include "helpers/text_bounds.h"
#include "helpers/time_ids.h"
#include "collab/collab_payload.h"

namespace zarvo {

Result<Json> chat_get_runtime_state(AppState& state, const Json& payload) {
  std::string session_id = json_self_text(payload).value_or("");
  ZARVO_TRY_STATUS(check_text_bound(session_id, "会话ID"));
  if (!state.chat_runtime_state) return make_error("chat runtime state not available");
  return state.chat_runtime_state->entries.with([&](const std::map<std::string, ChatRuntimeEntry>& entries) {
    auto it = entries.find(session_id);
    if (it == entries.end()) {
      return Json{{"success", true},       {"sessionId", session_id},   {"isProcessing", false},
                  {"partialResponse", ""}, {"updatedAt", now_millis()}, {"cancelRequested", false}};
    }
    const ChatRuntimeEntry& entry = it->second;
    return Json{{"success", true},
                {"sessionId", entry.session_id},
                {"isProcessing", entry.is_processing},
                {"partialResponse", entry.partial_response},
                {"updatedAt", entry.updated_at},
                {"error", entry.error ? Json(*entry.error) : Json()},
                {"cancelRequested", entry.cancel_requested}};
  });
}

Result<Json> runtime_resume(AppState&, const Json& payload) {
  return Json{{"success", true}, {"sessionId", collab_text_or(payload, {"sessionId"}, "")}};
}

Result<Json> runtime_list_approvals(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(RuntimeApprovalSnapshot snapshot, runtime_approval_snapshot(state));
  return runtime_approval_snapshot_to_value(snapshot);
}

}  // namespace zarvo
