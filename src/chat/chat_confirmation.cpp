// Reading and recording tool confirmations.
#include "chat/chat_confirmation.h"

#include <utility>

#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "helpers/time_ids.h"
#include "records/session_runtime_records.h"
#include "session/chat_session_context.h"
#include "session/session_checkpoints.h"

namespace zarvo {

RuntimeApprovalResolutionPayload read_confirmation_answer(const Json& payload) {
  Result<RuntimeApprovalResolutionPayload> strict = read_strict_payload<RuntimeApprovalResolutionPayload>(payload);
  if (strict.ok()) return std::move(strict).value();
  RuntimeApprovalResolutionPayload answer;
  answer.call_id = json_non_empty_string(payload, "callId").value_or(timestamped_id("call"));
  answer.confirmed = json_bool_member(payload, "confirmed").value_or(false);
  return answer;
}

std::string confirmation_tool_end_text(bool confirmed) { return confirmed ? "用户已确认执行" : "用户已取消执行"; }

std::string confirmation_result_text(bool confirmed) {
  return confirmed ? "User confirmed tool execution" : "User cancelled tool execution";
}

std::string confirmation_summary_text(bool confirmed) {
  return confirmed ? "Tool execution confirmed" : "Tool execution cancelled";
}

Result<std::string> record_tool_confirmation(AppState& state, const RuntimeApprovalResolutionPayload& answer,
                                             const std::optional<std::string>& session_id) {
  return change_store(state, [&](AppStore& store) {
    std::string target = session_id ? *session_id : latest_confirmation_key(store);
    SessionRuntimeLineage lineage =
        session_runtime_lineage(store_list<ChatSessionRecord>(std::as_const(store)), target);
    SessionToolResultRecord record;
    record.id = timestamped_id("tool-result");
    record.session_id = target;
    record.runtime_id = lineage.runtime_id;
    record.parent_runtime_id = lineage.parent_runtime_id;
    record.source_task_id = lineage.source_task_id;
    record.call_id = answer.call_id;
    record.tool_name = "confirmation";
    record.success = answer.confirmed;
    record.result_text = confirmation_result_text(answer.confirmed);
    record.summary_text = confirmation_summary_text(answer.confirmed);
    record.payload = record_to_value(answer);
    record.created_at = now_millis();
    record.updated_at = record.created_at;
    append_session_row(store, std::move(record));
    return target;
  });
}

}  // namespace zarvo
