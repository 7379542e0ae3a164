// Chat sessions, their messages and chat room messages as the store and the
// session files keep them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/record.h"

namespace zarvo {

// The header of one chat session. In the session file it is the "session"
// line; times of creation and change are millisecond texts, while the
// deletion and archive marks are integer milliseconds.
struct ChatSessionRecord {
  std::string id;
  std::string title;
  std::string created_at;
  std::string updated_at;
  std::optional<Json> metadata;
  std::optional<int64_t> deleted_at;
  bool starred = false;
  bool archived = false;
  std::optional<int64_t> archived_at;

  bool operator==(const ChatSessionRecord&) const = default;

  static constexpr std::string_view record_name = "ChatSessionRecord";
  static constexpr std::string_view record_entry_tag = "session";
  template <class Self = ChatSessionRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("title", &Self::title),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
        field("metadata", &Self::metadata),
        field("deletedAt", &Self::deleted_at, kOmitUnset),
        field("starred", &Self::starred, kDefault),
        field("archived", &Self::archived, kDefault),
        field("archivedAt", &Self::archived_at, kOmitUnset),
    };
  }
};

// One message of a chat session; the "message" line of its session file.
// The three optional members are left out entirely while unset, so a JSON
// null held in `metadata` is written as null.
struct ChatMessageRecord {
  std::string id;
  std::string session_id;
  std::string role;
  std::string content;
  std::optional<std::string> display_content;
  std::optional<Json> attachment;
  std::optional<Json> metadata;
  std::string created_at;

  bool operator==(const ChatMessageRecord&) const = default;

  static constexpr std::string_view record_name = "ChatMessageRecord";
  static constexpr std::string_view record_entry_tag = "message";
  template <class Self = ChatMessageRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("sessionId", &Self::session_id),
        field("role", &Self::role),
        field("content", &Self::content),
        field("displayContent", &Self::display_content, kOmitUnset),
        field("attachment", &Self::attachment, kOmitUnset),
        field("metadata", &Self::metadata, kOmitUnset),
        field("createdAt", &Self::created_at),
    };
  }
};

// One message of a multi-advisor chat room; every member is always written.
struct ChatRoomMessageRecord {
  std::string id;
  std::string room_id;
  std::string role;
  std::optional<std::string> advisor_id;
  std::optional<std::string> advisor_name;
  std::optional<std::string> advisor_avatar;
  std::string content;
  std::string timestamp;
  std::optional<bool> is_streaming;
  std::optional<std::string> phase;

  bool operator==(const ChatRoomMessageRecord&) const = default;

  static constexpr std::string_view record_name = "ChatRoomMessageRecord";
  template <class Self = ChatRoomMessageRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("roomId", &Self::room_id),
        field("role", &Self::role),
        field("advisorId", &Self::advisor_id),
        field("advisorName", &Self::advisor_name),
        field("advisorAvatar", &Self::advisor_avatar),
        field("content", &Self::content),
        field("timestamp", &Self::timestamp),
        field("isStreaming", &Self::is_streaming),
        field("phase", &Self::phase),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<ChatSessionRecord>;
extern template struct Codec<ChatMessageRecord>;
extern template struct Codec<ChatRoomMessageRecord>;

}  // namespace zarvo
