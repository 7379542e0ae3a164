// The session bridge and background task channels. After a retry, cancel or
// archive that gave an answer, the torvane runner's state goes to the front end.
#include <array>

#include "commands/bridge/background_tasks.h"
#include "commands/bridge/session_bridge.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "scheduler/runner_status_event.h"

namespace zarvo {

namespace {

Result<Json> session_bridge_status_body(AppState&, const Json&) { return session_bridge_status(); }
Result<Json> session_bridge_list_sessions(AppState& state, const Json&) { return list_bridge_sessions(state); }
Result<Json> session_bridge_get_session(AppState& state, const Json& payload) {
  return get_bridge_session(state, payload);
}
Result<Json> session_bridge_create_session(AppState& state, const Json& payload) {
  return create_bridge_session(state, payload);
}
Result<Json> session_bridge_send_message(AppState& state, const Json& payload) {
  return send_bridge_message(state, payload);
}
Result<Json> session_bridge_list_permissions(AppState&, const Json&) { return Json::array(); }
// The bridge keeps no permission requests (the list is always empty), so
// there is none to resolve: never an answer that something was resolved.
Result<Json> session_bridge_resolve_permission(AppState&, const Json&) { return Error{"没有待处理的权限请求"}; }

Result<Json> background_tasks_list(AppState& state, const Json&) { return list_background_tasks_command(state); }
Result<Json> background_tasks_get(AppState& state, const Json& payload) {
  return get_background_task(state, bridge_payload_text(payload, "taskId"));
}

// The answer, with the runner state sent first when there is one.
Result<Json> with_runner_status(AppState& state, Result<Json> answer) {
  if (answer.ok()) emit_torvane_runner_status(state);
  return answer;
}
Result<Json> background_tasks_retry(AppState& state, const Json& payload) {
  return with_runner_status(state, retry_background_task(state, bridge_payload_text(payload, "taskId")));
}
Result<Json> background_tasks_cancel(AppState& state, const Json& payload) {
  return with_runner_status(state, cancel_background_task(state, bridge_payload_text(payload, "taskId")));
}
Result<Json> background_tasks_archive(AppState& state, const Json& payload) {
  return with_runner_status(state, archive_background_task(state, bridge_payload_text(payload, "taskId")));
}

constexpr auto kNameRules = std::to_array<std::string_view>({"session-bridge:", "background-tasks:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"session-bridge:status", session_bridge_status_body},
    {"session-bridge:list-sessions", session_bridge_list_sessions},
    {"session-bridge:get-session", session_bridge_get_session},
    {"session-bridge:create-session", session_bridge_create_session},
    {"session-bridge:send-message", session_bridge_send_message},
    {"session-bridge:list-permissions", session_bridge_list_permissions},
    {"session-bridge:resolve-permission", session_bridge_resolve_permission},
    {"background-tasks:list", background_tasks_list},
    {"background-tasks:get", background_tasks_get},
    {"background-tasks:retry", background_tasks_retry},
    {"background-tasks:cancel", background_tasks_cancel},
    {"background-tasks:archive", background_tasks_archive},
});

}  // namespace

constinit const ChannelFamily kSessionBridgeFamily{"handle_session_bridge_channel", kNameRules, kChannels};

}  // namespace zarvo
