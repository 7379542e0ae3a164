// The persisted settings and last known status of the local assistant
// listener and its message channels: the store's single `assistantState`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

// The status line of a record that was never started.
inline constexpr std::string_view kAssistantDaemonIdleText = "Assistant daemon is idle.";

// The channel objects a record starts with (keys as the listener reads them).
Json default_feishu_channel();
Json default_relay_channel();
Json default_weixin_channel();
Json default_knowledge_api_channel();

// Every member has a default, so a stored object or array may lack any of
// them. The channel members are free JSON: whatever is stored there comes
// back unchanged, unknown keys included. The credentials inside them are
// sealed in the store file and opened on loading; the one list below serves
// both directions.
struct AssistantStateRecord {
  bool enabled = true;
  bool auto_start = true;
  bool keep_alive_when_no_window = true;
  std::string host = "127.0.0.1";
  int64_t port = 31937;
  bool listening = false;
  std::string lock_state = "passive";
  std::optional<std::string> blocked_by;
  std::optional<std::string> last_error = std::string(kAssistantDaemonIdleText);
  int64_t active_task_count = 0;
  int64_t queued_peer_count = 0;
  std::vector<std::string> in_flight_keys;
  Json feishu = default_feishu_channel();
  Json relay = default_relay_channel();
  Json weixin = default_weixin_channel();
  Json knowledge_api = default_knowledge_api_channel();

  bool operator==(const AssistantStateRecord&) const = default;

  static constexpr std::string_view record_name = "AssistantStateRecord";
  static constexpr bool record_defaults = true;
  template <class Self = AssistantStateRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("enabled", &Self::enabled),
        field("autoStart", &Self::auto_start),
        field("keepAliveWhenNoWindow", &Self::keep_alive_when_no_window),
        field("host", &Self::host),
        field("port", &Self::port),
        field("listening", &Self::listening),
        field("lockState", &Self::lock_state),
        field("blockedBy", &Self::blocked_by),
        field("lastError", &Self::last_error),
        field("activeTaskCount", &Self::active_task_count),
        field("queuedPeerCount", &Self::queued_peer_count),
        field("inFlightKeys", &Self::in_flight_keys),
        field("feishu", &Self::feishu, 0, {}, "appSecret,verificationToken"),
        field("relay", &Self::relay, 0, {}, "authToken"),
        // `token` is the session token of the Weixin login; it is a
        // credential like `authToken` and is never stored in plain text.
        field("weixin", &Self::weixin, 0, {}, "authToken,token"),
        field("knowledgeApi", &Self::knowledge_api),
    };
  }
};

// The record a store without `assistantState` holds, and the one the
// listener falls back to; equal to a default-constructed record.
AssistantStateRecord default_assistant_state();

// Compiled once, in the .cpp beside this header.
extern template struct Codec<AssistantStateRecord>;

}  // namespace zarvo
