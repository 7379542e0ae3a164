// The recent conversations a memory maintenance pass shows the model: the
// newest chat sessions that are real conversations, with their first
// messages cut short.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "records/chat_records.h"

namespace zarvo {

struct RecentConversation {
  const ChatSessionRecord* session = nullptr;
  // The metadata's trimmed "contextType", else "unknown".
  std::string context_type;
};

// The session with its context type; none for a context session
// ("context-session:…") or one whose context type, ASCII lower-cased, is
// "chatroom-advisor", "diagnostics" or "file".
std::optional<RecentConversation> conversation_context_type(const ChatSessionRecord& session);

// A signed decimal integer after trimming ("+" allowed); 0 for anything
// else, an empty text or an overflow.
int64_t parse_i64_or_zero(std::string_view text);

// Up to five conversations, newest `updatedAt` first (equal or unreadable
// times in store order): {sessionId, title, updatedAt, contextType,
// messageCount, messages}, each with the session's first six messages
// {role, content cut to 180 characters, timestamp}. A session without
// messages takes no place.
std::vector<Json> build_recent_conversations(const std::vector<ChatSessionRecord>& sessions,
                                             const std::vector<ChatMessageRecord>& messages);

}  // namespace zarvo
