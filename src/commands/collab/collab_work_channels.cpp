#include <algorithm>

#include "app_state/store_access.h"
#include "app_state/store_undo.h"
#include "commands/collab/collab_channels.h"
#include "commands/collab/collab_frame.h"
#include "json/json_prewritten.h"
#include "collab/collab_lifecycle.h"
#include "collab/collab_mailbox.h"
#include "collab/collab_members.h"
#include "collab/collab_payload.h"
#include "collab/collab_reports.h"
#include "collab/collab_tasks.h"
#include "collab/collab_values.h"

namespace zarvo {
namespace {

template <class Record>
using Operation = Result<Record> (*)(AppStore&, const Json&);

// Whether the operation makes a new record, which a failed write removes again.
enum class Makes { Change, NewRecord };

// One operation, one record in the reply and in one event.
template <class Record>
Result<Json> record_change(AppState& state, const Json& payload, Operation<Record> operation, const char* event,
                           const char* key, std::optional<std::string> transition = std::nullopt,
                           Makes makes = Makes::Change) {
  return run_collab_change(state, payload, [&](AppStore& store) -> Result<CollabChange> {
    ZARVO_TRY_ASSIGN(Record record, operation(store, payload));
    CollabEvent change = collab_record_event(event, key, record, record.session_id);
    if (transition) change.payload["transition"] = *transition;
    CollabChange made{record_to_value(record), {std::move(change)}};
    // The frame takes back what the change did to its session's records;
    // a record of another list the change made goes with it.
    if (makes == Makes::NewRecord)
      made.undo = [id = record.id](AppStore& held) { return erase_made_record<Record>(held, id); };
    return made;
  });
}

Result<Json> lifecycle(AppState& state, const Json& payload, const char* action) {
  return run_collab_change(state, payload, [&](AppStore& store) -> Result<CollabChange> {
    ZARVO_TRY_ASSIGN(CollabTaskRecord task, collab_apply_task_lifecycle(store, payload, action));
    CollabEvent change = collab_record_event("runtime:collab-task-changed", "task", task, task.session_id);
    change.payload["transition"] = action;
    return CollabChange{record_to_value(task), {std::move(change)}};
  });
}

constexpr const char* kTaskChanged = "runtime:collab-task-changed";

}  // namespace

Result<Json> team_runtime_add_member(AppState& state, const Json& payload) {
  return record_change<CollabMemberRecord>(state, payload, collab_add_member, "runtime:collab-member-changed", "member",
                                           std::nullopt, Makes::NewRecord);
}

Result<Json> team_runtime_list_members(AppState& state, const Json& payload) {
  auto session_id = channel_text(payload, "sessionId");
  if (!session_id) return make_error(collab_missing("sessionId"));
  return with_store(state, [&](const AppStore& store) {
    std::vector<CollabMemberRecord> members;
    for (const auto& member : store_list<CollabMemberRecord>(store)) {
      if (member.session_id == *session_id) members.push_back(member);
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.created_at < b.created_at; });
    return collab_values(members);
  });
}

Result<Json> team_runtime_rename_member(AppState& state, const Json& payload) {
  return record_change<CollabMemberRecord>(state, payload, collab_update_member_profile,
                                           "runtime:collab-member-changed", "member");
}

Result<Json> team_runtime_shutdown_member(AppState& state, const Json& payload) {
  return record_change<CollabMemberRecord>(state, payload, collab_set_member_status, "runtime:collab-member-changed",
                                           "member");
}

Result<Json> team_runtime_create_task(AppState& state, const Json& payload) {
  return record_change<CollabTaskRecord>(state, payload, collab_create_task, kTaskChanged, "task");
}

Result<Json> team_runtime_update_task(AppState& state, const Json& payload) {
  return record_change<CollabTaskRecord>(state, payload, collab_update_task, kTaskChanged, "task");
}

Result<Json> team_runtime_list_tasks(AppState& state, const Json& payload) {
  auto session_id = channel_text(payload, "sessionId");
  if (!session_id) return make_error(collab_missing("sessionId"));
  // Written as text under the lock, straight from the stored tasks: the
  // answer costs its own bytes, not a tree of every task built and freed.
  ZARVO_TRY_ASSIGN(std::string text, with_store(state, [&](const AppStore& store) {
                     return collab_task_values_text(collab_session_task_order(store, *session_id));
                   }));
  return prewritten_json_of_text(text);
}

Result<Json> team_runtime_claim_task(AppState& state, const Json& payload) {
  return lifecycle(state, payload, "claim");
}
Result<Json> team_runtime_start_task(AppState& state, const Json& payload) {
  return lifecycle(state, payload, "start");
}
Result<Json> team_runtime_complete_task(AppState& state, const Json& payload) {
  return lifecycle(state, payload, "complete");
}
Result<Json> team_runtime_fail_task(AppState& state, const Json& payload) { return lifecycle(state, payload, "fail"); }
Result<Json> team_runtime_cancel_task(AppState& state, const Json& payload) {
  return lifecycle(state, payload, "cancel");
}
Result<Json> team_runtime_wait_review_task(AppState& state, const Json& payload) {
  return lifecycle(state, payload, "wait-review");
}

Result<Json> team_runtime_retry_task(AppState& state, const Json& payload) {
  return record_change<CollabTaskRecord>(state, payload, collab_retry_task, kTaskChanged, "task", "retry");
}

Result<Json> team_runtime_pin_task_session(AppState& state, const Json& payload) {
  return record_change<CollabTaskRecord>(state, payload, collab_pin_task_session, kTaskChanged, "task", "pin-session");
}

Result<Json> team_runtime_send_message(AppState& state, const Json& payload) {
  return record_change<CollabMailboxMessageRecord>(state, payload, collab_send_message,
                                                   "runtime:collab-message-delivered", "message", std::nullopt,
                                                   Makes::NewRecord);
}

Result<Json> team_runtime_request_report(AppState& state, const Json& payload) {
  return record_change<CollabMailboxMessageRecord>(state, payload, collab_request_report,
                                                   "runtime:collab-message-delivered", "message", std::nullopt,
                                                   Makes::NewRecord);
}

Result<Json> team_runtime_read_mailbox(AppState& state, const Json& payload) {
  return run_collab_change(state, payload, [&](AppStore& store) -> Result<CollabChange> {
    ZARVO_TRY_ASSIGN(auto messages, collab_read_mailbox(store, payload));
    return CollabChange{collab_values(messages), {}};
  });
}

Result<Json> team_runtime_list_messages(AppState& state, const Json& payload) {
  auto session_id = channel_text(payload, "sessionId");
  if (!session_id) return make_error(collab_missing("sessionId"));
  auto member_id = channel_text(payload, "memberId");
  auto task_id = channel_text(payload, "taskId");
  bool unread = channel_flag(payload, "unreadOnly");
  auto limit = channel_count(payload, "limit");
  return with_store(state, [&](const AppStore& store) {
    return collab_values(collab_query_mailbox(store, *session_id, member_id, task_id, unread, limit));
  });
}

Result<Json> team_runtime_submit_report(AppState& state, const Json& payload) {
  return record_change<CollabProgressReportRecord>(state, payload, collab_submit_report,
                                                   "runtime:collab-report-submitted", "report", std::nullopt,
                                                   Makes::NewRecord);
}

Result<Json> team_runtime_list_reports(AppState& state, const Json& payload) {
  auto session_id = channel_text(payload, "sessionId");
  if (!session_id) return make_error(collab_missing("sessionId"));
  auto task_id = channel_text(payload, "taskId");
  auto member_id = channel_text(payload, "memberId");
  auto limit = channel_count(payload, "limit");
  return with_store(state, [&](const AppStore& store) {
    return collab_values(collab_list_reports(store, *session_id, task_id, member_id, limit));
  });
}

}  // namespace zarvo
