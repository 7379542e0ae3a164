// The team runtime, collaboration and review docket channels (asked by the agent runs router first): the
// collaboration sessions, members, tasks, mailbox, reports and review dockets, the team room, the report tick,
// the listings of a session's runtime records, the fork and the routed runtime query; every other name travels on
// down the chain.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app_state/store_access.h"
#include "commands/agent_runs/runtime_query.h"
#include "commands/agent_runs/session_runtime_ops.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/collab/collab_channels.h"
#include "commands/collab/docket_channels.h"
#include "commands/collab/report_tick.h"
#include "commands/collab/runtime_session_channels.h"
#include "commands/collab/task_panel.h"
#include "commands/collab/team_guide.h"
#include "commands/collab/team_tool_channels.h"
#include "helpers/request_payload.h"
#include "session/session_queries.h"

namespace zarvo {

namespace {

// What the three listings read: ids trimmed, child sessions only for JSON
// true, a limit only as a JSON integer of 0 or more (anything else lists all).
struct RuntimeRecordsQuery {
  std::string session_id;
  bool include_child_sessions = false;
  std::optional<std::string> runtime_id;
  std::optional<uint64_t> limit;

  static constexpr std::string_view record_name = "RuntimeRecordsQuery";
  static constexpr bool record_defaults = true;
  template <class Self = RuntimeRecordsQuery>
  static constexpr auto record_fields() {
    return std::tuple{field("sessionId", &Self::session_id),
                      field("includeChildSessions", &Self::include_child_sessions),
                      field("runtimeId", &Self::runtime_id), field("limit", &Self::limit)};
  }
};

Result<Json> runtime_get_trace(AppState& state, const Json& payload) {
  auto q = read_lenient_payload<RuntimeRecordsQuery>(payload);
  return with_store(state, [&](const AppStore& store) {
    return list_session_transcript_records(store, q.session_id, q.include_child_sessions, q.limit);
  });
}

Result<Json> runtime_get_checkpoints(AppState& state, const Json& payload) {
  auto q = read_lenient_payload<RuntimeRecordsQuery>(payload);
  return with_store(state, [&](const AppStore& store) {
    return list_session_checkpoints(store, q.session_id, q.include_child_sessions, q.runtime_id, q.limit);
  });
}

Result<Json> runtime_get_tool_results(AppState& state, const Json& payload) {
  auto q = read_lenient_payload<RuntimeRecordsQuery>(payload);
  return with_store(state, [&](const AppStore& store) {
    return list_session_tool_results(store, q.session_id, q.include_child_sessions, q.runtime_id, q.limit);
  });
}

constexpr auto kNameRules = std::to_array<std::string_view>({
    "team-runtime:",
    "collab:",
    "review:dockets:",
    "runtime:query",
    "runtime:resume",
    "runtime:get-trace",
    "runtime:get-checkpoints",
    "runtime:get-tool-results",
    "runtime:fork-session",
    "runtime:list-approvals",
    "chat:get-runtime-state",
    "task-panel:list",
});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"team-runtime:create-session", team_runtime_create_session},
    {"collab:sessions:create", team_runtime_create_session},
    {"team-runtime:get-session", team_runtime_get_session},
    {"collab:sessions:get", team_runtime_get_session},
    {"team-runtime:pause-session", team_runtime_pause_session},
    {"team-runtime:resume-session", team_runtime_resume_session},
    {"team-runtime:archive-session", team_runtime_archive_session},
    {"team-runtime:set-session-coordinator", team_runtime_set_session_coordinator},
    {"team-runtime:list-sessions", team_runtime_list_sessions},
    {"collab:sessions:list", team_runtime_list_sessions},
    {"team-runtime:add-member", team_runtime_add_member},
    {"collab:members:add", team_runtime_add_member},
    {"team-runtime:list-members", team_runtime_list_members},
    {"team-runtime:rename-member", team_runtime_rename_member},
    {"team-runtime:shutdown-member", team_runtime_shutdown_member},
    {"team-runtime:create-task", team_runtime_create_task},
    {"collab:tasks:create", team_runtime_create_task},
    {"team-runtime:update-task", team_runtime_update_task},
    {"collab:tasks:update", team_runtime_update_task},
    {"team-runtime:list-tasks", team_runtime_list_tasks},
    {"team-runtime:claim-task", team_runtime_claim_task},
    {"team-runtime:start-task", team_runtime_start_task},
    {"team-runtime:complete-task", team_runtime_complete_task},
    {"team-runtime:fail-task", team_runtime_fail_task},
    {"team-runtime:cancel-task", team_runtime_cancel_task},
    {"team-runtime:wait-review-task", team_runtime_wait_review_task},
    {"team-runtime:retry-task", team_runtime_retry_task},
    {"team-runtime:pin-task-session", team_runtime_pin_task_session},
    {"team-runtime:send-message", team_runtime_send_message},
    {"collab:mailbox:post", team_runtime_send_message},
    {"team-runtime:read-mailbox", team_runtime_read_mailbox},
    {"team-runtime:list-messages", team_runtime_list_messages},
    {"team-runtime:request-report", team_runtime_request_report},
    {"team-runtime:submit-report", team_runtime_submit_report},
    {"collab:reports:submit", team_runtime_submit_report},
    {"team-runtime:list-reports", team_runtime_list_reports},
    {"team-runtime:create-review-docket", team_runtime_create_review_docket},
    {"review:dockets:create", team_runtime_create_review_docket},
    {"team-runtime:get-review-docket", team_runtime_get_review_docket},
    {"review:dockets:get", team_runtime_get_review_docket},
    {"team-runtime:list-review-dockets", team_runtime_list_review_dockets},
    {"review:dockets:list", team_runtime_list_review_dockets},
    {"team-runtime:review-docket-stats", team_runtime_review_docket_stats},
    {"review:dockets:stats", team_runtime_review_docket_stats},
    {"team-runtime:decide-review-docket", team_runtime_decide_review_docket},
    {"review:dockets:decide", team_runtime_decide_review_docket},
    {"team-runtime:skip-review-docket", team_runtime_skip_review_docket},
    {"review:dockets:skip", team_runtime_skip_review_docket},
    {"team-runtime:archive-review-docket", team_runtime_archive_review_docket},
    {"review:dockets:archive", team_runtime_archive_review_docket},
    {"team-runtime:guide-create", team_runtime_guide_create},
    {"team-runtime:tick-reports", team_runtime_tick_reports},
    {"team-runtime:list-tools", team_runtime_list_tools},
    {"team-runtime:execute-tool", team_runtime_execute_tool},
    {"team-runtime:execute-mcp-tool", team_runtime_execute_mcp_tool},
    {"team-runtime:mcp-contract", team_runtime_mcp_contract},
    {"team-runtime:list-agent-backends", team_runtime_list_agent_backends},
    {"chat:get-runtime-state", chat_get_runtime_state},
    {"runtime:resume", runtime_resume},
    {"runtime:list-approvals", runtime_list_approvals},
    {"task-panel:list", task_panel_list},
    {"runtime:get-trace", runtime_get_trace},
    {"runtime:get-checkpoints", runtime_get_checkpoints},
    {"runtime:get-tool-results", runtime_get_tool_results},
    {"runtime:fork-session", runtime_fork_session},
    {.name = "runtime:query", .body = nullptr, .caller_body = start_runtime_query},
});

// Only the person at the window decides, skips or archives a docket (the
// caller table's rows); the agent's command tool and outside callers cannot
// create the dockets that an escalation or a draft owner makes.
constexpr auto kOutsideChannels = std::to_array<ChannelEntry>({
    {"team-runtime:create-review-docket", team_runtime_create_review_docket_outside},
    {"review:dockets:create", team_runtime_create_review_docket_outside},
});

}  // namespace

constinit const ChannelFamily kTeamRuntimeFamily{"handle_team_runtime_channel", kNameRules, kChannels,
                                                 kOutsideChannels};

}  // namespace zarvo
