// ChatSessionContextRecord: the compaction state of one chat session, its
// running digest of older messages with the counts behind it. On disk it
// lives as the "context" line of the session's file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/record.h"

namespace zarvo {

struct ChatSessionContextRecord {
  std::string session_id;
  std::string summary;
  std::string summary_source;
  int64_t total_message_count = 0;
  int64_t compacted_message_count = 0;
  int64_t tail_message_count = 0;
  int64_t compact_rounds = 0;
  int64_t summary_chars = 0;
  int64_t estimated_total_tokens = 0;
  std::optional<std::string> first_user_message;
  std::optional<std::string> last_user_message;
  std::optional<std::string> last_assistant_message;
  std::string updated_at;

  bool operator==(const ChatSessionContextRecord&) const = default;

  static constexpr std::string_view record_name = "ChatSessionContextRecord";
  static constexpr std::string_view record_entry_tag = "context";
  template <class Self = ChatSessionContextRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("sessionId", &Self::session_id),
        field("summary", &Self::summary),
        field("summarySource", &Self::summary_source),
        field("totalMessageCount", &Self::total_message_count),
        field("compactedMessageCount", &Self::compacted_message_count),
        field("tailMessageCount", &Self::tail_message_count),
        field("compactRounds", &Self::compact_rounds),
        field("summaryChars", &Self::summary_chars),
        field("estimatedTotalTokens", &Self::estimated_total_tokens),
        field("firstUserMessage", &Self::first_user_message),
        field("lastUserMessage", &Self::last_user_message),
        field("lastAssistantMessage", &Self::last_assistant_message),
        field("updatedAt", &Self::updated_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<ChatSessionContextRecord>;

}  // namespace zarvo
