// Fixed-channel forwarders and remote notification command bodies.
#include "commands/window_forwarders.h"

#include <algorithm>
#include <vector>

#include "auth/auth_runtime.h"
#include "auth/official_sign_in.h"
#include "commands/dispatch.h"
#include "commands/official/official_refresh.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "http_utils/http_helpers.h"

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

namespace {

// The signed-in account's request for its notifications; an answer outside
// 2xx, or one that says "success": false, is the service's refusal. A POST
// carries an empty object: a POST without a body has no length to read.
Result<Json> notifications_request(AppState& state, std::string_view method, const std::string& path) {
  const std::optional<Json> body = method == "POST" ? std::optional<Json>(Json::object()) : std::nullopt;
  auto generation = current_auth_generation(state);
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  ZARVO_TRY_ASSIGN(OfficialApiReply reply,
                   official_request_with_refresh_reply(state, settings, method, path, body, true,
                                                       generation.ok() ? std::optional(*generation) : std::nullopt));
  const Json* success = find_member(reply.body, "success");
  if (reply.status < 200 || reply.status > 299 || (success && success->is_boolean() && !success->get<bool>()))
    return Error{extract_error_message(static_cast<uint16_t>(std::clamp(reply.status, 0, 65535)), reply.body).message};
  return std::move(reply.body);
}

std::string with_query(std::string path, const std::vector<std::string>& parts) {
  path += "?";
  path += join_texts(parts, "&");
  return path;
}

void add_limit_parts(std::vector<std::string>& parts, std::optional<uint64_t> limit, std::optional<bool> unread_only) {
  if (limit) parts.push_back("limit=" + std::to_string(*limit));
  if (unread_only.value_or(false)) parts.push_back("unread_only=1");
}

}  // namespace

Result<Json> list_remote_notifications(AppState& state, std::optional<uint64_t> limit,
                                       std::optional<bool> unread_only) {
  if (!official_signed_in(state)) return Error{kOfficialNotSignedIn, ErrorKind::NotFound};
  std::vector<std::string> parts;
  add_limit_parts(parts, limit, unread_only);
  return notifications_request(state, "GET", with_query("/users/me/notifications", parts));
}

Result<Json> sync_remote_notifications(AppState& state, const std::optional<std::string>& cursor,
                                       std::optional<uint64_t> limit, std::optional<bool> unread_only) {
  if (!official_signed_in(state)) return Error{kOfficialNotSignedIn, ErrorKind::NotFound};
  std::vector<std::string> parts;
  if (cursor) parts.push_back("cursor=" + percent_encode(*cursor));
  add_limit_parts(parts, limit, unread_only);
  return notifications_request(state, "GET", with_query("/users/me/notifications/sync", parts));
}

// Signed out, every remote command answers the sign-in text first, whatever
// its arguments.
Result<Json> mark_remote_notification_read(AppState& state, const std::string& notification_id) {
  if (!official_signed_in(state)) return Error{kOfficialNotSignedIn, ErrorKind::NotFound};
  const std::string id = trim_text(notification_id);
  if (id.empty()) return Error{"notification_id is required"};
  return notifications_request(state, "POST", "/users/me/notifications/" + percent_encode(id) + "/read");
}

Result<Json> mark_all_remote_notifications_read(AppState& state) {
  if (!official_signed_in(state)) return Error{kOfficialNotSignedIn, ErrorKind::NotFound};
  return notifications_request(state, "POST", "/users/me/notifications/read-all");
}

}  // namespace zarvo
