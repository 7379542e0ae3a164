// Chat rooms seen as chat sessions: a room as a session list item, its
// messages as transcript entries ("chatroom:<room id>"), and the time-stamp
// key both are ordered by. The caller holds the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"
#include "records/chat_records.h"
#include "records/chat_room_record.h"

namespace zarvo {

struct AppStore;

// A time stamp as milliseconds: an optional sign and decimal digits that fit
// 64 bits as written, else an RFC 3339 date-time's instant, else 0.
int64_t timestamp_sort_key(std::string_view text);

// The room as a "sessions:list" item; none when it has neither messages nor
// checkpoints.
std::optional<Json> chatroom_session_list_item(const AppStore& store, const ChatRoomRecord& room);

// The room's messages as transcript entries, oldest first (by time, then by
// message id as text); with a limit above 0 only the newest `limit`.
Json list_chatroom_transcript(const AppStore& store, const std::string& room_id, std::optional<uint64_t> limit);

// True when the message is the session's and its role reads "assistant" in
// any ASCII letter case.
bool is_assistant_message_of_session(const std::string& session_id, const ChatMessageRecord& message);

}  // namespace zarvo
