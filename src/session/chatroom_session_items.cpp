// Chat rooms in the session views.
#include "session/chatroom_session_items.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "app_state/store_lists.h"
#include "helpers/chat_text_readers.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"
#include "records/session_runtime_records.h"

namespace zarvo {

namespace {

constexpr std::string_view kRoomPrefix = "chatroom:";

int64_t saturating_entry_id(int64_t key, size_t position) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t scaled;
  if (key > kMax / 1000) scaled = kMax;
  else if (key < kMin / 1000) scaled = kMin;
  else scaled = key * 1000;
  const auto add = static_cast<int64_t>(std::min<size_t>(position, static_cast<size_t>(kMax)));
  return scaled > kMax - add ? kMax : scaled + add;
}


}  // namespace

int64_t timestamp_sort_key(std::string_view text) {
  std::string_view t = trim_view(text);
  std::string_view digits = !t.empty() && (t.front() == '+' || t.front() == '-') ? t.substr(1) : t;
  // A sign and digits only: their value (0 past 64 bits), never a date.
  if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return parse_millis_or_zero(t);
  return parse_rfc3339_instant(t).value_or(0);
}

std::optional<Json> chatroom_session_list_item(const AppStore& store, const ChatRoomRecord& room) {
  const std::string session_id = std::string(kRoomPrefix) + room.id;
  int64_t message_count = 0;
  const ChatRoomMessageRecord* newest = nullptr;
  int64_t newest_key = 0;
  for (const auto& message : store_list<ChatRoomMessageRecord>(store)) {
    if (message.room_id != room.id) continue;
    ++message_count;
    int64_t key = timestamp_sort_key(message.timestamp);
    if (!newest || key >= newest_key) {
      newest = &message;
      newest_key = key;
    }
  }
  int64_t checkpoint_count = 0;
  std::optional<int64_t> newest_checkpoint;
  for (const auto& checkpoint : store_list<SessionCheckpointRecord>(store)) {
    if (checkpoint.session_id != session_id) continue;
    ++checkpoint_count;
    if (!newest_checkpoint || checkpoint.created_at >= *newest_checkpoint) newest_checkpoint = checkpoint.created_at;
  }
  if (message_count == 0 && checkpoint_count == 0) return std::nullopt;
  std::string updated_at = newest              ? newest->timestamp
                           : newest_checkpoint ? std::to_string(*newest_checkpoint)
                                               : room.created_at;
  std::string title = is_blank(room.name) ? "Creative Chat" : room.name;
  return Json{{"id", session_id},
              {"runtimeMode", "team"},
              {"contextBinding", {{"contextType", "team"}, {"contextId", room.id}, {"isContextBound", true}}},
              {"transcriptCount", message_count},
              {"checkpointCount", checkpoint_count},
              {"chatSession",
               {{"id", session_id}, {"title", title}, {"updatedAt", updated_at}, {"createdAt", room.created_at}}}};
}

Json list_chatroom_transcript(const AppStore& store, const std::string& room_id, std::optional<uint64_t> limit) {
  struct Keyed {
    int64_t key;
    const ChatRoomMessageRecord* message;
  };
  std::vector<Keyed> messages;
  for (const auto& message : store_list<ChatRoomMessageRecord>(store))
    if (message.room_id == room_id) messages.push_back({timestamp_sort_key(message.timestamp), &message});
  std::stable_sort(messages.begin(), messages.end(), [](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.message->id < b.message->id;
  });
  size_t first = 0;
  if (limit && *limit > 0 && *limit < messages.size()) first = messages.size() - *limit;
  Json entries = Json::array();
  const std::string session_id = std::string(kRoomPrefix) + room_id;
  for (size_t i = first; i < messages.size(); ++i) {
    const ChatRoomMessageRecord& m = *messages[i].message;
    entries.push_back(Json{{"id", saturating_entry_id(messages[i].key, i)},
                           {"sessionId", session_id},
                           {"recordType", "message"},
                           {"role", m.role},
                           {"content", m.content},
                           {"payload",
                            {{"room", m.room_id},
                             {"advisorId", text_or_null(m.advisor_id)},
                             {"advisorName", text_or_null(m.advisor_name)},
                             {"advisorAvatar", text_or_null(m.advisor_avatar)},
                             {"phase", text_or_null(m.phase)},
                             {"isStreaming", m.is_streaming ? Json(*m.is_streaming) : Json(nullptr)},
                             {"timestamp", m.timestamp}}},
                           {"createdAt", messages[i].key}});
  }
  return entries;
}

bool is_assistant_message_of_session(const std::string& session_id, const ChatMessageRecord& message) {
  return message.session_id == session_id && text_ascii_lower(message.role) == "assistant";
}

}  // namespace zarvo
