// The runtime logs of a chat session: transcript lines, checkpoints and tool
// results. The store holds them in flat lists for all sessions; a save moves
// each session's rows into its own files, where they are the "transcript",
// "checkpoint" and "toolResult" lines.
//
// Every key is always written (an unset optional as null). Times and
// character counts are integers, not the millisecond texts of chat sessions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/record.h"

namespace zarvo {

// One line of a session's transcript. Every field but `payload` is required,
// also by position (an array must hold all seven values).
struct SessionTranscriptRecord {
  std::string id;
  std::string session_id;
  std::string record_type;
  std::string role;
  std::string content;
  Json payload;
  int64_t created_at = 0;

  bool operator==(const SessionTranscriptRecord&) const = default;

  static constexpr std::string_view record_name = "SessionTranscriptRecord";
  static constexpr std::string_view record_entry_tag = "transcript";
  template <class Self = SessionTranscriptRecord>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),
        field("sessionId", &R::session_id),
        field("recordType", &R::record_type),
        field("role", &R::role),
        field("content", &R::content),
        field("payload", &R::payload),
        field("createdAt", &R::created_at),
    };
  }
};

// One milestone of a session's runtime, with the session's runtime lineage at
// that moment. Every key may be missing; null is refused for the plain texts
// and for `createdAt`.
struct SessionCheckpointRecord {
  std::string id;
  std::string session_id;
  std::optional<std::string> runtime_id;
  std::optional<std::string> parent_runtime_id;
  std::optional<std::string> source_task_id;
  std::string checkpoint_type;
  std::string summary;
  Json payload;
  int64_t created_at = 0;

  bool operator==(const SessionCheckpointRecord&) const = default;

  static constexpr std::string_view record_name = "SessionCheckpointRecord";
  static constexpr std::string_view record_entry_tag = "checkpoint";
  static constexpr bool record_defaults = true;
  template <class Self = SessionCheckpointRecord>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),
        field("sessionId", &R::session_id),
        field("runtimeId", &R::runtime_id),
        field("parentRuntimeId", &R::parent_runtime_id),
        field("sourceTaskId", &R::source_task_id),
        field("checkpointType", &R::checkpoint_type),
        field("summary", &R::summary),
        field("payload", &R::payload),
        field("createdAt", &R::created_at),
    };
  }
};

// The stored outcome of one tool call of a session. Every key may be missing.
struct SessionToolResultRecord {
  std::string id;
  std::string session_id;
  std::optional<std::string> runtime_id;
  std::optional<std::string> parent_runtime_id;
  std::optional<std::string> source_task_id;
  std::string call_id;
  std::string tool_name;
  std::optional<std::string> command;
  bool success = false;
  std::optional<std::string> result_text;
  std::optional<std::string> summary_text;
  std::optional<std::string> prompt_text;
  std::optional<int64_t> original_chars;
  std::optional<int64_t> prompt_chars;
  bool truncated = false;
  Json payload;
  int64_t created_at = 0;
  int64_t updated_at = 0;

  bool operator==(const SessionToolResultRecord&) const = default;

  static constexpr std::string_view record_name = "SessionToolResultRecord";
  static constexpr std::string_view record_entry_tag = "toolResult";
  static constexpr bool record_defaults = true;
  template <class Self = SessionToolResultRecord>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),
        field("sessionId", &R::session_id),
        field("runtimeId", &R::runtime_id),
        field("parentRuntimeId", &R::parent_runtime_id),
        field("sourceTaskId", &R::source_task_id),
        field("callId", &R::call_id),
        field("toolName", &R::tool_name),
        field("command", &R::command),
        field("success", &R::success),
        field("resultText", &R::result_text),
        field("summaryText", &R::summary_text),
        field("promptText", &R::prompt_text),
        field("originalChars", &R::original_chars),
        field("promptChars", &R::prompt_chars),
        field("truncated", &R::truncated),
        field("payload", &R::payload),
        field("createdAt", &R::created_at),
        field("updatedAt", &R::updated_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<SessionTranscriptRecord>;
extern template struct Codec<SessionCheckpointRecord>;
extern template struct Codec<SessionToolResultRecord>;

}  // namespace zarvo
