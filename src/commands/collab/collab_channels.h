// The bodies of the collaboration channels: sessions, members, tasks, the
// mailbox and progress reports. The router's table names them.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> team_runtime_create_session(AppState& state, const Json& payload);
Result<Json> team_runtime_get_session(AppState& state, const Json& payload);
Result<Json> team_runtime_list_sessions(AppState& state, const Json& payload);
Result<Json> team_runtime_pause_session(AppState& state, const Json& payload);
Result<Json> team_runtime_resume_session(AppState& state, const Json& payload);
Result<Json> team_runtime_archive_session(AppState& state, const Json& payload);
Result<Json> team_runtime_set_session_coordinator(AppState& state, const Json& payload);

Result<Json> team_runtime_add_member(AppState& state, const Json& payload);
Result<Json> team_runtime_list_members(AppState& state, const Json& payload);
Result<Json> team_runtime_rename_member(AppState& state, const Json& payload);
Result<Json> team_runtime_shutdown_member(AppState& state, const Json& payload);

Result<Json> team_runtime_create_task(AppState& state, const Json& payload);
Result<Json> team_runtime_update_task(AppState& state, const Json& payload);
Result<Json> team_runtime_list_tasks(AppState& state, const Json& payload);
Result<Json> team_runtime_claim_task(AppState& state, const Json& payload);
Result<Json> team_runtime_start_task(AppState& state, const Json& payload);
Result<Json> team_runtime_complete_task(AppState& state, const Json& payload);
Result<Json> team_runtime_fail_task(AppState& state, const Json& payload);
Result<Json> team_runtime_cancel_task(AppState& state, const Json& payload);
Result<Json> team_runtime_wait_review_task(AppState& state, const Json& payload);
Result<Json> team_runtime_retry_task(AppState& state, const Json& payload);
Result<Json> team_runtime_pin_task_session(AppState& state, const Json& payload);

Result<Json> team_runtime_send_message(AppState& state, const Json& payload);
Result<Json> team_runtime_read_mailbox(AppState& state, const Json& payload);
Result<Json> team_runtime_list_messages(AppState& state, const Json& payload);
Result<Json> team_runtime_request_report(AppState& state, const Json& payload);
Result<Json> team_runtime_submit_report(AppState& state, const Json& payload);
Result<Json> team_runtime_list_reports(AppState& state, const Json& payload);

}  // namespace zarvo
