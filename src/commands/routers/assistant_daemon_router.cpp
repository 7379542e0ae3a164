// The assistant daemon and background-worker channels. Who reaches them is
// the caller table's (commands/caller_rules.cpp): the daemon's token is read
// and replaced only from the window, only the window starts, stops or
// reconfigures the daemon, and the agent's command tool reaches none of the
// daemon's channels (a model turn must not reconfigure the sidecar's command).
#include <array>

#include "app_state/store_save.h"
#include "assistant_core/assistant_state_access.h"
#include "assistant_core/daemon_status_view.h"
#include "commands/assistant_daemon/daemon_lifecycle.h"
#include "commands/assistant_daemon/weixin_login.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "diagnostics/background_workers.h"

namespace zarvo {

namespace {

// The view never fails and takes no payload.
Result<Json> background_workers_get_pool_state(AppState& state, const Json&) {
  return background_workers_snapshot(state);
}

Result<Json> assistant_daemon_status(AppState& state, const Json&) { return get_daemon_status(state); }

Result<Json> assistant_daemon_start(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(Json configured, apply_daemon_config(state, payload, true));
  ZARVO_TRY_ASSIGN(std::optional<Json> started, start_assistant_daemon(state, false));
  return started ? *started : configured;
}

Result<Json> assistant_daemon_stop(AppState& state, const Json&) { return stop_assistant_daemon(state); }

Result<Json> assistant_daemon_set_config(AppState& state, const Json& payload) {
  // The settings the user typed are answered once they are on the disk.
  ZARVO_TRY_ASSIGN(Json view, answer_once_saved(state, apply_daemon_config(state, payload, false)));
  ZARVO_TRY_ASSIGN(AssistantStateRecord record, read_assistant_state(state));
  emit_daemon_status(record);
  return view;
}

Result<Json> assistant_daemon_weixin_login_start(AppState& state, const Json&) { return start_weixin_login(state); }

Result<Json> assistant_daemon_weixin_login_wait(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(std::string folder, resolve_weixin_state_dir(state));
  auto account = parse_weixin_account(folder);
  return wait_weixin_login(state, account, folder);
}

Result<Json> assistant_daemon_get_token(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(std::string token, daemon_access_token(state));
  return Json{{"token", token}};
}

Result<Json> assistant_daemon_rotate_token(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(std::string token, rotate_daemon_access_token(state));
  return Json{{"token", token}};
}

constexpr auto kNameRules = std::to_array<std::string_view>({"assistant:", "background-workers:get-pool-state"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"assistant:daemon-status", assistant_daemon_status},
    {"assistant:daemon-start", assistant_daemon_start},
    {"assistant:daemon-stop", assistant_daemon_stop},
    {"assistant:daemon-set-config", assistant_daemon_set_config},
    {"assistant:daemon-weixin-login-start", assistant_daemon_weixin_login_start},
    {"assistant:daemon-weixin-login-wait", assistant_daemon_weixin_login_wait},
    {"assistant:daemon-get-token", assistant_daemon_get_token},
    {"assistant:daemon-rotate-token", assistant_daemon_rotate_token},
    {"background-workers:get-pool-state", background_workers_get_pool_state},
});

}  // namespace

constinit const ChannelFamily kAssistantDaemonFamily{"handle_assistant_daemon_channel", kNameRules, kChannels};

}  // namespace zarvo
