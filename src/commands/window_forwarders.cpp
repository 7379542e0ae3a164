// Fixed-channel forwarders and remote notification command bodies.
#include "commands/window_forwarders.h"

#include "commands/dispatch.h"
#include "helpers/text_basics.h"
#include "auth/official_sign_in.h"

namespace zarvo {

namespace {

std::string not_available_text(std::string_view what, const std::string& channel) {
  std::string text(what);
  text += " `";
  text += channel;
  text += "` is not available";
  return text;
}

// The answer of the chain's router `router` for one fixed channel; an absent
// payload is JSON null.
Result<Json> forward_to_router(std::string_view router, std::string_view what, AppState& state,
                               const std::string& channel, const std::optional<Json>& payload) {
  ChannelOutcome outcome = ask_chain_router(router, state, channel, payload.value_or(Json()));
  if (auto* done = std::get_if<ChannelDone>(&outcome)) return std::move(done->value);
  if (auto* failed = std::get_if<ChannelFailed>(&outcome)) return Error{std::move(failed->message), failed->kind};
  return Error{not_available_text(what, channel)};
}

}  // namespace

Result<Json> agent_runs_command(AppState& state, const std::string& channel, const std::optional<Json>& payload) {
  return forward_to_router("handle_agent_runs_channel", "runtime task command", state, channel, payload);
}

Result<Json> session_bridge_command(AppState& state, const std::string& channel, const std::optional<Json>& payload) {
  return forward_to_router("handle_session_bridge_channel", "session bridge command", state, channel, payload);
}

Json notification_permission_granted() { return Json{{"state", "granted"}}; }

Result<Json> list_remote_notifications(AppState& state, std::optional<uint64_t>, std::optional<bool>) {
  if (!official_signed_in(state)) return Error{kOfficialNotSignedIn};
  return Error{"official notifications are not available yet"};
}

Result<Json> sync_remote_notifications(AppState& state, const std::optional<std::string>&, std::optional<uint64_t>,
                                       std::optional<bool>) {
  if (!official_signed_in(state)) return Error{kOfficialNotSignedIn};
  return Error{"official notifications are not available yet"};
}

// Signed out, every remote command answers the sign-in text first, whatever
// its arguments.
Result<Json> mark_remote_notification_read(AppState& state, const std::string& notification_id) {
  if (!official_signed_in(state)) return Error{kOfficialNotSignedIn};
  if (is_blank(notification_id)) return Error{"notification_id is required"};
  return Error{"official notifications are not available yet"};
}

Result<Json> mark_all_remote_notifications_read(AppState& state) {
  if (!official_signed_in(state)) return Error{kOfficialNotSignedIn};
  return Error{"official notifications are not available yet"};
}

}  // namespace zarvo
