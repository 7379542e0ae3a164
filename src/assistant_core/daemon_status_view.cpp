// Building the daemon's status view and sending its events.
#include "assistant_core/daemon_status_view.h"

#include "assistant_core/assistant_state_access.h"
#include "events/event_sink.h"
#include "helpers/json_members.h"
#include "helpers/secret_mask.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "logging/redaction.h"

namespace zarvo {

namespace {

std::optional<std::string> configured_path(const Json& channel) {
  if (!channel.is_object()) return std::nullopt;
  auto it = channel.find("endpointPath");
  if (it == channel.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string hook_url(const std::string& base_url, const std::string& path) {
  return base_url.empty() ? std::string() : base_url + path;
}

}  // namespace

bool is_daemon_channel_secret(std::string_view member) {
  return member == "appSecret" || member == "verificationToken" || member == "authToken" || member == "token";
}

std::string daemon_base_url(const AssistantStateRecord& record) {
  std::string host = trim_text(record.host);
  if (host.empty() || record.port <= 0) return {};
  return "http://" + host + ":" + std::to_string(record.port);
}

Json daemon_channel_view(const Json& channel, const std::string& base_url, std::string_view default_path) {
  if (!channel.is_object()) return channel;
  Json view = channel;
  std::string path = normalize_endpoint_path(configured_path(channel), default_path);
  view["endpointPath"] = path;
  view["webhookUrl"] = hook_url(base_url, path);
  for (auto& [member, value] : view.items()) {
    if (is_daemon_channel_secret(member) && value.is_string() && !value.get_ref<const std::string&>().empty())
      value = mask_secret_text(value.get_ref<const std::string&>());
  }
  return view;
}

Json daemon_status_json(const AssistantStateRecord& record) {
  std::string base = daemon_base_url(record);
  std::string knowledge_path = normalize_endpoint_path(configured_path(record.knowledge_api), kKnowledgeApiDefaultPath);
  Json in_flight = Json::array();
  for (const auto& key : record.in_flight_keys) in_flight.push_back(key);
  return Json{
      {"activeTaskCount", record.active_task_count},
      {"autoStart", record.auto_start},
      {"blockedBy", record.blocked_by ? Json(*record.blocked_by) : Json()},
      {"enabled", record.enabled},
      {"feishu", daemon_channel_view(record.feishu, base, kFeishuDefaultPath)},
      {"host", record.host},
      {"inFlightKeys", in_flight},
      {"keepAliveWhenNoWindow", record.keep_alive_when_no_window},
      {"knowledgeApi", Json{{"endpointPath", knowledge_path}, {"webhookUrl", hook_url(base, knowledge_path)}}},
      {"lastError", record.last_error ? Json(*record.last_error) : Json()},
      {"listening", record.listening},
      {"lockState", record.lock_state},
      {"port", record.port},
      {"queuedPeerCount", record.queued_peer_count},
      {"relay", daemon_channel_view(record.relay, base, kRelayDefaultPath)},
      {"weixin", daemon_channel_view(record.weixin, base, kWeixinDefaultPath)},
  };
}

void emit_daemon_status(const AssistantStateRecord& record) {
  emit_event("assistant:daemon-status", daemon_status_json(record));
}

void emit_daemon_log(const std::string& message) {
  // Nobody listens (a program without a shell): no line is built.
  if (!current_event_sink()) return;
  emit_event("assistant:daemon-log",
             Json{{"at", now_millis_text()}, {"level", "info"}, {"message", redact_text(message, 4000)}});
}

}  // namespace zarvo
