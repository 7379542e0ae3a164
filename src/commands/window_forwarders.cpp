// Fixed-channel forwarders and notification command bodies.
#include "commands/window_forwarders.h"

#include "official/official_sign_in.h"

namespace zarvo {

namespace {

std::string not_available_text(std::string_view what, const std::string& channel) {
  std::string text(what);
  text += " `";
  text += channel;
  text += "` is not available";
  return text;
}

std::string trimmed(const std::string& text) {
  const char* ws = " \t\r\n\f\v";
  auto first = text.find_first_not_of(ws);
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(ws);
  return text.substr(first, last - first + 1);
}

}  // namespace

// No router of runtime tasks or of the session bridge exists yet, so no
// channel is taken and the forwarders answer their "not available" texts.
Result<Json> agent_runs_command(AppState&, const std::string& channel, const std::optional<Json>&) {
  return Error{not_available_text("runtime task command", channel)};
}

Result<Json> session_bridge_command(AppState&, const std::string& channel, const std::optional<Json>&) {
  return Error{not_available_text("session bridge command", channel)};
}

Json notification_permission_granted() { return Json{{"state", "granted"}}; }

Result<Json> show_system_notification(ShellServices& services, const std::string& title,
                                      const std::optional<std::string>& body, const std::optional<std::string>& sound) {
  std::string clean_title = trimmed(title);
  if (clean_title.empty()) return Error{"title is required"};
  std::optional<std::string> clean_body, clean_sound;
  if (body && !trimmed(*body).empty()) clean_body = trimmed(*body);
  if (sound && !trimmed(*sound).empty()) clean_sound = trimmed(*sound);
  ZARVO_TRY_STATUS(services.show_notification(clean_title, clean_body, clean_sound));
  return Json{{"success", true}};
}

Result<Json> list_remote_notifications(AppState& state, std::optional<uint64_t>, std::optional<bool>) {
  if (!official_signed_in(state)) return Error{kOfficialNotSignedIn};
  return Error{"official notifications are not available yet"};
}

Result<Json> sync_remote_notifications(AppState& state, const std::optional<std::string>&, std::optional<uint64_t>,
                                       std::optional<bool>) {
  if (!official_signed_in(state)) return Error{kOfficialNotSignedIn};
  return Error{"official notifications are not available yet"};
}

Result<Json> mark_remote_notification_read(AppState& state, const std::string& notification_id) {
  if (trimmed(notification_id).empty()) return Error{"notification_id is required"};
  if (!official_signed_in(state)) return Error{kOfficialNotSignedIn};
  return Error{"official notifications are not available yet"};
}

Result<Json> mark_all_remote_notifications_read(AppState& state) {
  if (!official_signed_in(state)) return Error{kOfficialNotSignedIn};
  return Error{"official notifications are not available yet"};
}

}  // namespace zarvo
