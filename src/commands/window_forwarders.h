// Forwarders of the window commands that reach one fixed channel through one
// router of the dispatcher's chain, and the bodies of the window's remote
// notification commands (showing a system notification is the shell's own,
// shell/system_notification.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// "tasks:*" through the agent-runs router; fails with "runtime task command
// `<channel>` is not available" when no router takes the channel.
Result<Json> agent_runs_command(AppState& state, const std::string& channel, const std::optional<Json>& payload);
// "session-bridge:*" through the session bridge router; the same contract with
// "session bridge command".
Result<Json> session_bridge_command(AppState& state, const std::string& channel, const std::optional<Json>& payload);

// {"state": "granted"}: the app never asks the system.
Json notification_permission_granted();
Result<Json> list_remote_notifications(AppState& state, std::optional<uint64_t> limit, std::optional<bool> unread_only);
Result<Json> sync_remote_notifications(AppState& state, const std::optional<std::string>& cursor,
                                       std::optional<uint64_t> limit, std::optional<bool> unread_only);
Result<Json> mark_remote_notification_read(AppState& state, const std::string& notification_id);
Result<Json> mark_all_remote_notifications_read(AppState& state);

}  // namespace zarvo
