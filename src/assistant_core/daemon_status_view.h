// The daemon's status as the front end sees it (the answer of the daemon
// channels and the payload of "assistant:daemon-status"), and the daemon's
// two events. The view is derived from the record and never stored; the
// credentials inside the channel objects are shown masked.
#pragma once

#include <string>
#include <string_view>

#include "json/json_write.h"
#include "records/assistant_state_record.h"

namespace zarvo {

inline constexpr std::string_view kFeishuDefaultPath = "/hooks/feishu/events";
inline constexpr std::string_view kRelayDefaultPath = "/hooks/channel/relay";
inline constexpr std::string_view kWeixinDefaultPath = "/hooks/weixin/relay";
inline constexpr std::string_view kKnowledgeApiDefaultPath = "/api/knowledge";

// The members of a channel object that hold credentials.
bool is_daemon_channel_secret(std::string_view member);

// "http://<trimmed host>:<port>", or empty for a blank host or a port <= 0.
std::string daemon_base_url(const AssistantStateRecord& record);

// The channel value with its normalised `endpointPath` and computed
// `webhookUrl` when it is an object; any other value as stored. Credentials
// are masked.
Json daemon_channel_view(const Json& channel, const std::string& base_url, std::string_view default_path);

// The sixteen-member status view.
Json daemon_status_json(const AssistantStateRecord& record);

// "assistant:daemon-status" with the view of the record.
void emit_daemon_status(const AssistantStateRecord& record);
// "assistant:daemon-log" {at, level "info", message}.
void emit_daemon_log(const std::string& message);

}  // namespace zarvo
