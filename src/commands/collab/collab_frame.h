// The frame of the collaboration channels: a changing command runs one
// collaboration operation under the store lock, and only when it succeeds are
// chat sessions over the limit pruned, a save scheduled and its change events
// sent (each inside "runtime:event"), in that order; a change that can be
// taken back waits for the disk first. A reading command only reads under
// the lock.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppStore;

struct CollabEvent {
  std::string type;
  std::optional<std::string> session_id;
  Json payload;
};

struct CollabChange {
  Json reply;
  std::vector<CollabEvent> events;
  // When set, the change is answered (and its events sent) only once it is
  // on the disk; a write that failed takes it back with this and answers
  // the failure.
  std::function<bool(AppStore&)> undo = {};
};

// The undo of a change that made a session: the session goes with every
// member, task, message and report of it.
std::function<bool(AppStore&)> take_back_made_session(std::string session_id);

// Refuses, before any change, a payload nested deeper than the store can
// write or larger than 1 MiB: "协作数据过深或过大".
Status check_collab_payload_bounds(const Json& payload);

Result<Json> run_collab_change(AppState& state, const Json& payload,
                               const std::function<Result<CollabChange>(AppStore&)>& change);

// The channels' own key rules: a trimmed non-blank text, a count (a JSON
// integer of at least 1) and a flag (JSON true).
std::optional<std::string> channel_text(const Json& payload, std::string_view key);
std::optional<int64_t> channel_count(const Json& payload, std::string_view key);
bool channel_flag(const Json& payload, std::string_view key);

// The change event of one record: "collabSessionId" and the record under `key`.
template <class Record>
CollabEvent collab_record_event(std::string type, const char* key, const Record& record, const std::string& session_id);

inline constexpr std::string_view kCollabPayloadTooLarge = "协作数据过深或过大";

}  // namespace zarvo

#include "records/record.h"

namespace zarvo {

template <class Record>
CollabEvent collab_record_event(std::string type, const char* key, const Record& record,
                                const std::string& session_id) {
  return CollabEvent{std::move(type), std::nullopt,
                     Json{{"collabSessionId", session_id}, {key, record_to_value(record)}}};
}

}  // namespace zarvo
