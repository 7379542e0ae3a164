// A session's stored history turned into what a model request carries: the
// dialog messages (roles "user" and "assistant"), their plain message values,
// the provider messages with the runtime's own injected notices taken out and
// asset references spelled out, and the long-term memory section.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/chat_records.h"

namespace zarvo {

struct AppState;

// The session's messages of the two dialog roles, in stored order.
std::vector<ChatMessageRecord> collect_session_dialog_messages(const std::vector<ChatMessageRecord>& messages,
                                                               const std::string& session_id);
// The same selection as references, for callers that only read.
std::vector<std::reference_wrapper<const ChatMessageRecord>> session_dialog_message_refs(
    const std::vector<ChatMessageRecord>& messages, const std::string& session_id);

// The session's dialog messages oldest first: by createdAt, as numbers when
// both times read as integers, equal times in stored order.
std::vector<std::reference_wrapper<const ChatMessageRecord>> sorted_session_dialog_refs(
    const std::vector<ChatMessageRecord>& messages, const std::string& session_id);

// {"content", "metadata" (only when the message has some), "role"}.
Json dialog_message_value(const ChatMessageRecord& message);
// The sorted dialog as message values.
std::vector<Json> session_dialog_values(const std::vector<ChatMessageRecord>& messages, const std::string& session_id);

// One {"content", "role"} object per usable dialog value, in input order.
std::vector<Json> history_to_provider_messages(const std::vector<Json>& values);
// The same for one value; none when it is not a usable dialog value.
std::optional<Json> history_provider_message(const Json& value);

// The long-term memory part of the runtime system prompt.
struct MemorySummarySection {
  std::string name;
  std::string text;
  uint64_t candidate_count = 0;
  uint64_t chosen_count = 0;
  uint64_t characters = 0;
};

// What the memories of a turn are recalled for: the session's newest user
// message (the one the turn answers), else the runtime mode.
std::string memory_recall_text(AppState& state, const std::string& runtime_mode,
                               const std::optional<std::string>& session_id);

// None when the memory context fails or chose nothing.
std::optional<MemorySummarySection> memory_summary_section(AppState& state, const std::string& runtime_mode,
                                                           const std::optional<std::string>& session_id, size_t limit);

}  // namespace zarvo
